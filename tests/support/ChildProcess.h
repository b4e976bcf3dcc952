#pragma once

// Starting programs from tests with a chosen environment, and reading what the
// demo's stand-in emulator (examples/standin) recorded.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts argv[0] (a path) with this process's environment changed by `env`: a
// value sets the variable, nullopt removes it. The child's pid, or -1.
inline pid_t spawnWith(const std::vector<std::string>& argv,
                       const std::map<std::string, std::optional<std::string>>& env = {}) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) {
        if (value) entries.push_back(name + "=" + *value);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) == 0 ? pid : -1;
}

// The exit status of a child started by spawnWith, -1 when it did not exit.
inline int waitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline int runProgram(const std::vector<std::string>& argv) {
    const pid_t pid = spawnWith(argv);
    return pid < 0 ? -1 : waitExit(pid);
}

// What the stand-in wrote to TARVIX_STANDIN_RECORD: its pid, the file it runs
// from, its working directory and argv, each ended by NUL.
struct StandInRecord {
    pid_t pid = -1;
    std::string exe;
    std::string cwd;
    std::vector<std::string> argv;  // argv[0] included
};

// Waits for the record; nothing when none came in time or it is malformed. The
// limit bounds the wait for a process the test may not be able to wait for.
inline std::optional<StandInRecord> waitForStandIn(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string bytes;
    for (;;) {
        if (std::ifstream in{path, std::ios::binary}) {
            std::ostringstream all;
            all << in.rdbuf();
            bytes = all.str();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
        fields.push_back(bytes.substr(start, nul - start));
    if (start != bytes.size() || fields.size() < 4) return std::nullopt;
    StandInRecord record;
    record.pid = static_cast<pid_t>(std::stol(fields[0]));
    record.exe = fields[1];
    record.cwd = fields[2];
    record.argv.assign(fields.begin() + 3, fields.end());
    return record;
}

// The stand-in keeps its window open until closed; tests end it by its pid.
inline void endStandIn(const StandInRecord& record) {
    if (record.pid > 0) kill(record.pid, SIGTERM);
}

}  // namespace testsupport
