// Stands in for a system DLL planted beside the program or in its working folder: when it is
// loaded, it leaves "planted-loaded.txt" in the folder it was loaded from.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    while (n > 0 && path[n - 1] != L'\\') --n;
    path[n] = 0;
    if (n + 20 >= MAX_PATH) return TRUE;
    lstrcatW(path, L"planted-loaded.txt");
    HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    return TRUE;
}

// What the program would call in the DLL it stands in for.
__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    (void)window, (void)attribute, (void)value, (void)size;
    return S_OK;
}
