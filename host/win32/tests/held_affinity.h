#pragma once
// A system that holds the display affinity it is told, as Windows 10 2004 and later do (Wine
// keeps every window capturable): every call is recorded, and reading gives back the last one.
#include <windows.h>

#include <utility>
#include <vector>

namespace held_affinity {

inline std::vector<std::pair<HWND, DWORD>> calls;

inline BOOL WINAPI Hold(HWND window, DWORD affinity) {
    calls.emplace_back(window, affinity);
    return TRUE;
}

inline BOOL WINAPI Read(HWND, DWORD *affinity) {
    *affinity = calls.empty() ? WDA_NONE : calls.back().second;
    return TRUE;
}

}  // namespace held_affinity
