// Stand-ins for an emulator that ends soon after its start, or does not; the
// launch watch tests start it with what it is to do as its first argument:
//   exit0          ends at once with status 0
//   exit3          writes two lines to stderr and one to stdout, ends with 3
//   segv           is killed by SIGSEGV
//   late MS        ends with 1 after MS milliseconds
//   stay PIDFILE   writes its pid to PIDFILE, then runs until PIDFILE.go appears
//                  (or 20 s pass)
//   big BYTES      writes BYTES of lines to stdout, one last line to stderr, ends with 2
// Installed as the emulator, it takes what to do from LAUNCH_STAND_IN_DO ("exit3",
// "late 2000") in place of its arguments, which are then the launcher's.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    std::string argText = argc > 2 ? argv[2] : "0";
    if (const char* todo = std::getenv("LAUNCH_STAND_IN_DO")) {
        const std::string line = todo;
        const std::size_t space = line.find(' ');
        what = line.substr(0, space);
        argText = space == std::string::npos ? "0" : line.substr(space + 1);
    }
    const char* arg = argText.c_str();
    if (what == "exit0") return 0;
    if (what == "exit3") {
        std::fputs("out: starting\n", stdout);
        std::fflush(stdout);
        std::fputs("cannot open roms/seikan.zip: bad archive\n", stderr);
        std::fputs("ゲームを開けません\n", stderr);
        return 3;
    }
    if (what == "segv") {
        const struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);  // no core file in the test's directory
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
        return 0;
    }
    if (what == "late") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(arg)));
        return 1;
    }
    if (what == "stay") {
        const std::string go = std::string(arg) + ".go";
        if (FILE* f = std::fopen(arg, "w")) {
            std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
            std::fclose(f);
        }
        for (int i = 0; i < 2000 && access(go.c_str(), F_OK) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    if (what == "big") {
        const long bytes = std::atol(arg);
        const std::string line(99, 'x');
        for (long done = 0; done < bytes; done += 100) std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        std::fputs("the very last line\n", stderr);
        return 2;
    }
    return 64;
}
