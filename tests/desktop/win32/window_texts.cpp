// Prints the visible top-level windows that Windows knows, and the texts of their visible
// controls, as a user reads them: "window<TAB>TITLE" then "  CLASS<TAB>TEXT" per control, in
// UTF-8, and "foreground<TAB>TITLE" last. Run under Wine by windows_installer.py.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

void put(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr,
                        nullptr);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::wstring text_of(HWND window) {
    wchar_t text[1024] = {};
    // WM_GETTEXT reads other processes' controls too, where GetWindowText does not.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

BOOL CALLBACK control(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    put(L"  " + class_of(window) + L"\t" + text_of(window) + L"\n");
    return TRUE;
}

BOOL CALLBACK top_level(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    const std::wstring title = text_of(window);
    if (title.empty()) return TRUE;
    put(L"window\t" + title + L"\n");
    EnumChildWindows(window, control, 0);
    return TRUE;
}

}  // namespace

int main() {
    // Lines end in "\n" alone, as the tests read them.
    _setmode(_fileno(stdout), _O_BINARY);
    EnumWindows(top_level, 0);
    const HWND foreground = GetForegroundWindow();
    put(L"foreground\t" + (foreground ? text_of(foreground) : std::wstring()) + L"\n");
    std::fflush(stdout);
    return 0;
}
