// A stand-in for the emulator. Tests install it as Tarvix.exe; it records how it
// was started to the file named by FAKE_TARVIX_RECORD and exits. The format is
// read by tests/support/FakeTarvixRecord.h, which describes it.
//
// With FAKE_TARVIX_HOLD set, it first waits for that file to appear, so a test can
// look at the launcher while the emulator is still running. It gives up after a
// while, without a record, so that a broken test leaves nothing running for long.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Taken first, before this program opens anything of its own.
std::string openDescriptorsAbove2() {
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return "?";
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == own) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(fd);
    }
    closedir(dir);
    return list;
}

std::string signals(bool (*holds)(int sig)) {
    std::string list;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!holds(sig)) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(sig);
    }
    return list;
}

bool isIgnored(int sig) {
    struct sigaction action {};
    return sigaction(sig, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
           action.sa_handler == SIG_IGN;
}

bool isBlocked(int sig) {
    sigset_t mask;
    sigemptyset(&mask);
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, sig) == 1;
}

bool waitForRelease(const char* path) {
    for (int i = 0; i < 1000; ++i) {  // 10 s
        if (access(path, F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void addField(std::string& record, const std::string& field) {
    record += field;
    record += '\0';
}

}  // namespace

int main(int argc, char** argv) {
    const std::string fds = openDescriptorsAbove2();

    const char* recordPath = std::getenv("FAKE_TARVIX_RECORD");
    if (!recordPath || !*recordPath) {
        std::fprintf(stderr, "fake_tarvix: FAKE_TARVIX_RECORD is not set\n");
        return 2;
    }

    const char* hold = std::getenv("FAKE_TARVIX_HOLD");
    if (hold && *hold && !waitForRelease(hold)) return 4;

    std::string record;
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    addField(record, n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string());
    addField(record, getcwd(buf, sizeof buf) ? std::string(buf) : std::string());
    addField(record, std::to_string(getsid(0)));
    addField(record, fds);
    addField(record, signals(isIgnored));
    addField(record, signals(isBlocked));
    for (int i = 0; i < argc; ++i) addField(record, argv[i]);

    // Written aside and renamed, so a reader that sees the file sees all of it.
    const std::string partial = std::string(recordPath) + ".partial." + std::to_string(getpid());
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return 3;
    const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
    if (std::fclose(out) != 0 || !written) return 3;
    if (std::rename(partial.c_str(), recordPath) != 0) return 3;
    return 0;
}
