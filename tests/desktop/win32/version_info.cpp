// Prints a Windows program's version information as Windows reads it (the Properties dialog,
// Task Manager): one line per language block and name, "LANGCODEPAGE<TAB>NAME<TAB>VALUE", in
// UTF-8. Exits with 1 when the file has none. Run under Wine by windows_installer.py.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

static void put(const wchar_t* text) {
    char out[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, NULL, NULL);
    if (n > 0) fwrite(out, 1, (size_t)(n - 1), stdout);
}

int wmain(int argc, wchar_t** argv) {
    static const wchar_t* names[] = {L"CompanyName",    L"FileDescription", L"FileVersion",
                                     L"LegalCopyright", L"ProductName",     L"ProductVersion"};
    if (argc != 2) return 2;
    // Lines end in "\n" alone, as the tests read them.
    _setmode(_fileno(stdout), _O_BINARY);
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) return 1;
    void* info = malloc(size);
    if (!info || !GetFileVersionInfoW(argv[1], 0, size, info)) return 1;
    struct {
        WORD language, codepage;
    } * blocks;
    UINT length = 0;
    if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void**)&blocks, &length)) return 1;
    for (UINT b = 0; b < length / sizeof *blocks; ++b) {
        for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
            wchar_t path[128], block[16];
            swprintf(block, 16, L"%04x%04x", blocks[b].language, blocks[b].codepage);
            swprintf(path, 128, L"\\StringFileInfo\\%ls\\%ls", block, names[i]);
            wchar_t* value = NULL;
            UINT chars = 0;
            if (!VerQueryValueW(info, path, (void**)&value, &chars) || chars == 0) continue;
            put(block);
            put(L"\t");
            put(names[i]);
            put(L"\t");
            put(value);
            put(L"\n");
        }
    }
    fflush(stdout);
    return 0;
}
