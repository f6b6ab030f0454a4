#pragma once
// The callback scheme of the sign-in in the system browser: registered for the current user,
// so that the browser's last redirect starts this program with the address as its argument;
// that copy hands the address to the running one and ends.
#include <string>

namespace host {

// The command the system runs for an address of the scheme: the program's path and the
// address, each quoted.
std::wstring OpenCommand(const std::wstring &program);

// Writes HKCU\Software\Classes\<scheme> (its "URL Protocol" value and shell\open\command) for
// `program`, which is this executable's own path, never one taken from input. False when the
// registry refused, or the path cannot be quoted.
bool RegisterUrlScheme(const std::wstring &scheme, const std::wstring &program);

}  // namespace host
