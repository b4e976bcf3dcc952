// A Windows stand-in for the emulator, built twice with mingw-w64: once reading
// its command line as a program of the ANSI era does (main's argv, from
// GetCommandLineA), once as a Unicode program does (GetCommandLineW). It writes
// what it got, and what opening its first argument gave, to recorder-A.txt or
// recorder-W.txt in its current directory, as UTF-8 lines:
//
//   acp 932                    the ANSI code page it ran under
//   commandline <text>         the whole command line
//   arg <text>                 the first argument
//   opened <bytes>|failed <n>  the first bytes of that file, or GetLastError()
//
// Text it got in the ANSI code page is shown as that code page reads it, so a
// character the code page lacks shows as Wine's stand-in for it ("?").

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void writeUtf8(FILE* out, const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    char* bytes = new char[size];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, size, nullptr, nullptr);
    std::fputs(bytes, out);
    delete[] bytes;
}

#ifndef RECORDER_WIDE
void writeAnsi(FILE* out, const char* text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 0) return;
    wchar_t* wide = new wchar_t[size];
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size);
    writeUtf8(out, wide);
    delete[] wide;
}
#endif

void writeOpened(FILE* out, HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(out, "failed %lu\n", GetLastError());
        return;
    }
    char head[64];
    DWORD got = 0;
    if (!ReadFile(file, head, sizeof head - 1, &got, nullptr)) got = 0;
    CloseHandle(file);
    head[got] = '\0';
    std::fprintf(out, "opened %s\n", head);
}

FILE* openRecord(const char* name) {
    FILE* out = std::fopen(name, "wb");
    if (out) std::fprintf(out, "acp %u\n", GetACP());
    return out;
}

}  // namespace

#ifdef RECORDER_WIDE
int wmain(int argc, wchar_t** argv) {
    FILE* out = openRecord("recorder-W.txt");
    if (!out) return 2;
    std::fputs("commandline ", out);
    writeUtf8(out, GetCommandLineW());
    std::fputs("\narg ", out);
    if (argc > 1) writeUtf8(out, argv[1]);
    std::fputs("\n", out);
    writeOpened(out, argc > 1 ? CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr)
                              : INVALID_HANDLE_VALUE);
    std::fclose(out);
    return 0;
}
#else
int main(int argc, char** argv) {
    FILE* out = openRecord("recorder-A.txt");
    if (!out) return 2;
    std::fputs("commandline ", out);
    writeAnsi(out, GetCommandLineA());
    std::fputs("\narg ", out);
    if (argc > 1) writeAnsi(out, argv[1]);
    std::fputs("\n", out);
    writeOpened(out, argc > 1 ? CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr)
                              : INVALID_HANDLE_VALUE);
    std::fclose(out);
    return 0;
}
#endif
