#pragma once
#include <windows.h>

#include <optional>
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

// This executable's full path, as the system reports it; none when it cannot say.
std::optional<std::wstring> ExecutablePath();
// The folder that holds this executable, without a trailing separator; none when the system
// cannot say (never the working directory in its place).
std::optional<std::wstring> ExecutableFolder();
// The folder part of a full file path; none for a bare file name.
std::optional<std::wstring> FolderOf(const std::wstring &path);

// Libraries loaded by name come from the program's folder and the system folder only, never
// from the working directory or PATH. First thing the program does.
void RestrictLibrarySearch();
// A system library, from the system folder only (a file of that name beside the program is
// not loaded in its place). Null when it is missing.
HMODULE SystemLibrary(const wchar_t *name);

}  // namespace host
