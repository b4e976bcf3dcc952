// Runs a command in a home of its own (testsupport::TestHome) and exits as it
// did, 128 + the signal when one ended it: the script tests run under it.
//   with_test_home PROGRAM [ARG...]

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/TestSupport.h"

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: with_test_home PROGRAM [ARG...]\n");
        return 2;
    }
    const testsupport::TestHome home;
    pid_t pid = -1;
    if (const int error = posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ)) {
        std::fprintf(stderr, "with_test_home: cannot start %s: %s\n", argv[1],
                     std::strerror(error));
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("with_test_home: waitpid");
            return 127;
        }
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
