#include "utils.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

#include "embedding.h"

namespace host {

std::string ToUtf8(const wchar_t *text) {
    if (!text) return {};
    // The length asked for includes the terminator.
    const int withTerminator =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    const int length = withTerminator - 1;
    if (withTerminator == 0 || length == 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    // The whole text without its terminator, into exactly `length` bytes.
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
                                            utf8.data(), length, nullptr, nullptr);
    if (written != length) return {};
    return utf8;
}

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

void OpenDebugConsole(Embedding &embedding) {
    if (!AllocConsole()) return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    embedding.ResyncOutputStreams();
}

std::optional<std::wstring> FolderOf(const std::wstring &path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0) return std::nullopt;
    return path.substr(0, slash);
}

std::optional<std::wstring> ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::nullopt;
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: the path is longer than the buffer
    }
}

std::optional<std::wstring> ExecutableFolder() {
    const std::optional<std::wstring> path = ExecutablePath();
    if (!path) return std::nullopt;
    return FolderOf(*path);
}

void RestrictLibrarySearch() {
    // The application's folder, System32 and folders added with AddDllDirectory: what the
    // program and Qt load by name (plugins' dependencies, system DLLs) is found there only.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

HMODULE SystemLibrary(const wchar_t *name) { return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace host
