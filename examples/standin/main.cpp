// The demo's stand-in for the Tarvix emulator. It runs no game: it prints the
// arguments it was started with and shows them in a small window.
//
// With TARVIX_STANDIN_RECORD set to a path, it also writes there, before the
// window opens, its process id, the file it runs from, its working directory
// and its arguments (argv[0] first), each followed by a NUL byte: NUL cannot occur in an argument,
// so every other byte comes back as it was. The file is written aside and
// renamed, so a reader that sees it sees all of it.

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "examples/standin/StandInWindow.h"

namespace {

bool writeRecord(const char* path, const std::string& cwd, int argc, char** argv) {
    std::string record = std::to_string(getpid());
    record += '\0';
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    record.append(exe, n > 0 ? static_cast<size_t>(n) : 0);
    record += '\0';
    record += cwd;
    record += '\0';
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    const std::string partial = std::string(path) + ".partial." + std::to_string(getpid());
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written) return false;
    return std::rename(partial.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before Qt, which may take options of its own out of argv.
    char buf[4096];
    const std::string cwd = getcwd(buf, sizeof buf) ? buf : "";
    std::printf("Tarvix stand-in: started in %s with %d arguments\n", cwd.c_str(), argc - 1);
    for (int i = 1; i < argc; ++i) std::printf("  %d: %s\n", i, argv[i]);
    std::fflush(stdout);

    if (const char* record = std::getenv("TARVIX_STANDIN_RECORD"); record && *record) {
        if (!writeRecord(record, cwd, argc, argv)) {
            std::fprintf(stderr, "Tarvix stand-in: cannot write %s\n", record);
        }
    }

    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    // Qt gets argv[0] alone: an argument of the launcher's must never be taken as
    // a Qt option (a ROM name like "-reverse.zip").
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    standin::StandInWindow window(arguments, QString::fromStdString(cwd));
    window.show();
    return app.exec();
}
