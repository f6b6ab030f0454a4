/*
 * Registers a URL scheme for the current user under HKCU Software\Classes, so Windows opens
 * addresses of that scheme with the given program. The scheme's key gets "URL:" plus the scheme as
 * its default value and an empty "URL Protocol" value. Its shell\open\command key gets the quoted
 * program followed by a quoted "%1".
 */
#include "url_scheme.h"

#include <windows.h>


namespace host {

namespace {
bool SetString(HKEY key, const wchar_t *name, const std::wstring &value) {
    // The size counts the terminating null: L"ab" gives (2 + 1) * 2 = 6 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WriteKey(const std::wstring &path, const wchar_t *name, const std::wstring &value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool written = SetString(key, name, value);
    RegCloseKey(key);
    return written;
}
}  // namespace

// For C:\A\app.exe this gives "C:\A\app.exe" "%1", and Windows puts the address in place of %1.
std::wstring OpenCommand(const std::wstring &program) { return L"\"" + program + L"\" \"%1\""; }

bool RegisterUrlScheme(const std::wstring &scheme, const std::wstring &program) {
    // A quote would end the quoted path early; Windows paths cannot hold one anyway.
    if (program.empty() || scheme.empty() || program.find(L'"') != std::wstring::npos) return false;
    const std::wstring root = L"Software\\Classes\\" + scheme;
    // && stops at the first failed write, but earlier writes stay in the registry.
    return WriteKey(root, nullptr, L"URL:" + scheme) && WriteKey(root, L"URL Protocol", L"") &&
           WriteKey(root + L"\\shell\\open\\command", nullptr, OpenCommand(program));
}

}  // namespace host
