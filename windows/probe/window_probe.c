/* What Windows itself knows of the program's windows, for the tests under Wine: run in the same
 * prefix (so under the same wineserver and desktop) as the program.
 *
 *   window_probe style TITLE   the styles of the visible top-level window titled TITLE:
 *                              "hwnd=0x... style=0x... exstyle=0x..."; status 1 if none
 *   window_probe foreground    the foreground window: "hwnd=0x... title=..." (hwnd=0x0 for none)
 *
 * The output is UTF-8. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

struct search {
    const wchar_t* title;
    HWND found;
};

static BOOL CALLBACK match_title(HWND hwnd, LPARAM param) {
    struct search* s = (struct search*)param;
    wchar_t title[256];
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (GetWindowTextW(hwnd, title, 256) <= 0) return TRUE;
    if (wcscmp(title, s->title) != 0) return TRUE;
    s->found = hwnd;
    return FALSE;
}

static void print_title(HWND hwnd) {
    wchar_t title[256] = L"";
    char utf8[1024] = "";
    if (hwnd) GetWindowTextW(hwnd, title, 256);
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    printf("hwnd=0x%llx title=%s\n", (unsigned long long)(ULONG_PTR)hwnd, utf8);
}

/* wmain: the command line as Windows has it, whatever the prefix's code page. */
int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && wcscmp(argv[1], L"style") == 0) {
        struct search s = {argv[2], NULL};
        EnumWindows(match_title, (LPARAM)&s);
        if (!s.found) {
            printf("none\n");
            return 1;
        }
        printf("hwnd=0x%llx style=0x%08lx exstyle=0x%08lx\n",
               (unsigned long long)(ULONG_PTR)s.found,
               (unsigned long)GetWindowLongPtrW(s.found, GWL_STYLE),
               (unsigned long)GetWindowLongPtrW(s.found, GWL_EXSTYLE));
        return 0;
    }
    if (argc == 2 && wcscmp(argv[1], L"foreground") == 0) {
        print_title(GetForegroundWindow());
        return 0;
    }
    fprintf(stderr, "usage: window_probe style TITLE | foreground\n");
    return 2;
}
