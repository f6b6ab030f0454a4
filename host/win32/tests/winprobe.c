// What a test on the build machine cannot see from outside Wine: a top-level window of a given
// title, looked at and driven from inside the same Wine session.
//   winprobe wait TITLE MS FIRST.bmp  waits for the window to be visible; captures it at once
//                                     (what the user sees first) and prints its state
//   winprobe state TITLE              prints its state
//   winprobe shot TITLE FILE.bmp      captures what the screen shows of the window
//   winprobe type TITLE TEXT          types TEXT (UTF-8) into it as keystrokes
//   winprobe key TITLE enter|tab|escape
//   winprobe click TITLE X Y          a left click at X,Y of its client area, as the mouse does
//   winprobe close TITLE              asks it to close, as the title bar's close button does
// State: "rect=L,T,R,B client=W,H topmost=0|1 maximizable=0|1 work=L,T,R,B window=HANDLE (hex)"; exit 1
// when there is no such window.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND Find(const wchar_t *title) {
    HWND window = FindWindowW(NULL, title);
    return window && IsWindowVisible(window) ? window : NULL;
}

static void PrintState(HWND window) {
    RECT rect, client, work;
    GetWindowRect(window, &rect);
    GetClientRect(window, &client);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    printf("rect=%ld,%ld,%ld,%ld client=%ld,%ld topmost=%d maximizable=%d work=%ld,%ld,%ld,%ld window=%llx\n", rect.left, rect.top,
           rect.right, rect.bottom, client.right, client.bottom, (exStyle & WS_EX_TOPMOST) ? 1 : 0, (style & WS_MAXIMIZEBOX) ? 1 : 0, work.left, work.top,
           work.right, work.bottom, (unsigned long long)(ULONG_PTR)window);
    fflush(stdout);
}

// The window's rectangle as the screen shows it, as a 24-bit BMP.
static int Shot(HWND window, const wchar_t *file) {
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {0};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = ((DWORD)w * 3 + 3) & ~3u, size = stride * (DWORD)h;
    BITMAPFILEHEADER header = {0};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
    header.bfSize = header.bfOffBits + size;
    FILE *out = _wfopen(file, L"wb");
    int ok = out != NULL;
    if (out) {
        ok = fwrite(&header, sizeof(header), 1, out) == 1 && fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
             fwrite(bits, 1, size, out) == size;
        ok = fclose(out) == 0 && ok;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return ok;
}

static void Send(WORD vk, wchar_t unit) {
    INPUT in[2] = {0};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = vk;
        in[i].ki.wScan = unit;
        in[i].ki.dwFlags = (vk ? 0 : KEYEVENTF_UNICODE) | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, in, sizeof(INPUT));
    Sleep(15);  // one keystroke at a time, as typed
}

// The pointer travels there first, as a hand on the mouse moves it: under Wine a press sent
// right after one jump of the pointer reaches the window at the old place.
static void Click(HWND window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    SetForegroundWindow(window);
    POINT from;
    GetCursorPos(&from);
    for (int i = 1; i <= 8; ++i) {
        SetCursorPos(from.x + (p.x - from.x) * i / 8, from.y + (p.y - from.y) * i / 8);
        Sleep(20);
    }
    // Wine turns each jump of the pointer into a movement of its own, read by the window's
    // thread when it gets to it; a late one puts the pointer back on the way. The press waits
    // until the pointer has stayed at the place for a while.
    for (int still = 0, tries = 0; still < 4 && tries < 100; ++tries) {
        POINT now;
        GetCursorPos(&now);
        if (now.x == p.x && now.y == p.y) {
            ++still;
        } else {
            still = 0;
            SetCursorPos(p.x, p.y);
        }
        Sleep(40);
    }
    INPUT in[2] = {0};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(60);
    SendInput(1, &in[1], sizeof(INPUT));
    Sleep(15);
}

int wmain(int argc, wchar_t **argv) {
    if (argc < 3) {
        fprintf(stderr, "winprobe: wait|state|shot|type|key|click|close TITLE ...\n");
        return 2;
    }
    const wchar_t *command = argv[1], *title = argv[2];
    HWND window = NULL;
    if (wcscmp(command, L"wait") == 0 && argc >= 5) {
        const DWORD limit = (DWORD)_wtoi(argv[3]), start = GetTickCount();
        while (!(window = Find(title)) && GetTickCount() - start < limit) Sleep(2);
        if (!window) {
            fprintf(stderr, "winprobe: no visible window \"%ls\" within %lu ms\n", title, limit);
            return 1;
        }
        if (!Shot(window, argv[4])) return 1;
        printf("after=%lu ", GetTickCount() - start);
        PrintState(window);
        return 0;
    }
    if (!(window = Find(title))) {
        fprintf(stderr, "winprobe: no visible window \"%ls\"\n", title);
        return 1;
    }
    if (wcscmp(command, L"state") == 0) {
        PrintState(window);
    } else if (wcscmp(command, L"shot") == 0 && argc >= 4) {
        return Shot(window, argv[3]) ? 0 : 1;
    } else if (wcscmp(command, L"type") == 0 && argc >= 4) {
        SetForegroundWindow(window);
        for (const wchar_t *c = argv[3]; *c; ++c) Send(0, *c);
    } else if (wcscmp(command, L"key") == 0 && argc >= 4) {
        SetForegroundWindow(window);
        const WORD vk = wcscmp(argv[3], L"enter") == 0 ? VK_RETURN : wcscmp(argv[3], L"tab") == 0 ? VK_TAB : VK_ESCAPE;
        Send(vk, 0);
    } else if (wcscmp(command, L"click") == 0 && argc >= 5) {
        Click(window, _wtoi(argv[3]), _wtoi(argv[4]));
    } else if (wcscmp(command, L"close") == 0) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        fprintf(stderr, "winprobe: unknown command\n");
        return 2;
    }
    return 0;
}
