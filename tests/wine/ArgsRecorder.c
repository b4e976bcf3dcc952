// A Windows stand-in for the emulator, built twice with mingw-w64: once reading
// its command line as a program of the ANSI era does (main's argv, from
// GetCommandLineA), once as a Unicode program does (GetCommandLineW). It writes
// what it got, and what opening its first argument gave, to recorder-A.txt or
// recorder-W.txt in its current directory (written aside and renamed, so the
// file is there only when complete), as UTF-8 lines:
//
//   acp 932                    the ANSI code page it ran under
//   commandline <text>         the whole command line
//   arg <text>                 the first argument
//   opened <bytes>|failed <n>  the first bytes of that file, or GetLastError()
//
// Text it got in the ANSI code page is shown as that code page reads it, so a
// character the code page lacks shows as Wine's stand-in for it ("?").

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static void writeUtf8(FILE* out, const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 0) return;
    char* bytes = malloc((size_t)size);
    if (!bytes) return;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, size, NULL, NULL);
    fputs(bytes, out);
    free(bytes);
}

#ifndef RECORDER_WIDE
static void writeAnsi(FILE* out, const char* text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (size <= 0) return;
    wchar_t* wide = malloc(sizeof(wchar_t) * (size_t)size);
    if (!wide) return;
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size);
    writeUtf8(out, wide);
    free(wide);
}
#endif

static void writeOpened(FILE* out, HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(out, "failed %lu\n", GetLastError());
        return;
    }
    char head[64];
    DWORD got = 0;
    if (!ReadFile(file, head, sizeof head - 1, &got, NULL)) got = 0;
    CloseHandle(file);
    head[got] = '\0';
    fprintf(out, "opened %s\n", head);
}

#ifdef RECORDER_WIDE
#define RECORDER_NAME "recorder-W"
#else
#define RECORDER_NAME "recorder-A"
#endif
static const char kPart[] = RECORDER_NAME ".part";

static FILE* openRecord(void) {
    FILE* out = fopen(kPart, "wb");
    if (out) fprintf(out, "acp %u\n", GetACP());
    return out;
}

static int closeRecord(FILE* out) {
    if (fclose(out) != 0) return 2;
    return MoveFileExA(kPart, RECORDER_NAME ".txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}

#ifdef RECORDER_WIDE
int wmain(int argc, wchar_t** argv) {
    FILE* out = openRecord();
    if (!out) return 2;
    fputs("commandline ", out);
    writeUtf8(out, GetCommandLineW());
    fputs("\narg ", out);
    if (argc > 1) writeUtf8(out, argv[1]);
    fputs("\n", out);
    writeOpened(out, argc > 1 ? CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL,
                                            OPEN_EXISTING, 0, NULL)
                              : INVALID_HANDLE_VALUE);
    return closeRecord(out);
}
#else
int main(int argc, char** argv) {
    FILE* out = openRecord();
    if (!out) return 2;
    fputs("commandline ", out);
    writeAnsi(out, GetCommandLineA());
    fputs("\narg ", out);
    if (argc > 1) writeAnsi(out, argv[1]);
    fputs("\n", out);
    writeOpened(out, argc > 1 ? CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL,
                                            OPEN_EXISTING, 0, NULL)
                              : INVALID_HANDLE_VALUE);
    return closeRecord(out);
}
#endif
