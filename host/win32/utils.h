#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Embedding;

// The UTF-8 form of a UTF-16 text; empty for an absent text or one that is not valid UTF-16.
std::string ToUtf8(const wchar_t *text);

// The process's command-line arguments after the program name, as UTF-8, split the way the
// Windows shell splits them.
std::vector<std::string> CommandLineArguments();

// Gives the process a console of its own (when it runs under a debugger) and points the
// standard streams, and the engine's, at it.
void OpenDebugConsole(Embedding &embedding);

// An ASCII text as UTF-16.
inline std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The folder that holds this executable, without a trailing separator.
std::wstring ExecutableFolder();

}  // namespace host
