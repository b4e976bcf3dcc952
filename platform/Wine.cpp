#include "platform/Wine.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/Paths.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace platform::wine {
namespace {

// The DOS header every Windows executable begins with is 64 bytes.
constexpr std::size_t kHeaderSize = 64;

// Runs `winepath option` on all paths at once, in `env`; nothing unless it
// answers one line for each, in time, and exits with 0. An empty line is an
// answer only where `emptyAnswers` (winepath -s has none for a missing file).
std::optional<std::vector<std::string>> askWinepath(const std::string& program, const char* option,
                                                    const std::vector<std::string>& paths,
                                                    std::vector<char*>& env, int timeoutMs,
                                                    bool emptyAnswers) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    // Read without blocking, so a reader never waits on a pipe kept open elsewhere.
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);

    std::vector<std::string> args = {"winepath", option};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Wine's notes on stderr are no answer; its server must not keep our files open.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    // Waits for winepath to exit, not for the end of its output: a Wine server
    // it starts may hold the pipe open long after.
    std::string text;
    int status = 0;
    bool exited = false;
    bool hungUp = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto drain = [&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            text.append(buf, static_cast<std::size_t>(n));
        }
    };
    while (!exited) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: SIGCHLD is ignored and the system reaped it; its status is lost.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            exited = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        const int wait = static_cast<int>(left < 20 ? left : 20);
        if (hungUp) {
            ::poll(nullptr, 0, wait);  // no writer left; only the exit to wait for
            continue;
        }
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, wait) > 0) {
            if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) hungUp = true;
            drain();
        }
    }
    if (exited) drain();
    ::close(out[0]);
    if (!exited) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() && !emptyAnswers) return std::nullopt;
        lines.push_back(std::move(line));
    }
    if (start != text.size() || lines.size() != paths.size()) return std::nullopt;
    return lines;
}

// What the C library takes for the character set, and Wine for the ANSI code
// page: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string launcherCtype() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

// The character set of the locale `name`; empty when this machine lacks it.
std::string codesetOf(const std::string& name) {
    const locale_t loc = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return {};
    std::string codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    return codeset;
}

bool isUtf8Locale(const std::string& name) { return codesetOf(name) == "UTF-8"; }

bool isJapanese(std::string_view name) {
    return name.substr(0, 2) == "ja" &&
           (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ExeForm examine(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ExeForm::kNotWindows;
    char header[kHeaderSize];
    std::size_t have = 0;
    while (have < sizeof header) {
        const ssize_t n = ::read(fd, header + have, sizeof header - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have < 2 || header[0] != 'M' || header[1] != 'Z') return ExeForm::kNotWindows;
    return have == kHeaderSize ? ExeForm::kWindows : ExeForm::kTooShort;
}

std::string absolutePath(const std::string& path) {
    std::string full;
    if (path.empty() || path.front() != kPathSeparator) {
        std::string cwd(PATH_MAX, '\0');
        if (::getcwd(cwd.data(), cwd.size())) full = cwd.c_str();
        full += kPathSeparator;
    }
    full += path;
    // Drop "." components and doubled separators; ".." stays (a link may precede it).
    std::string out;
    std::size_t i = 0;
    while (i < full.size()) {
        const std::size_t next = full.find(kPathSeparator, i);
        const std::size_t end = next == std::string::npos ? full.size() : next;
        const std::string_view part(full.data() + i, end - i);
        if (!part.empty() && part != ".") {
            out += kPathSeparator;
            out += part;
        }
        i = end + 1;
    }
    if (out.empty() || (!full.empty() && full.back() == kPathSeparator)) out += kPathSeparator;
    return out;
}

std::string zDrivePath(const std::string& absolute) {
    std::string out = "Z:";
    for (char c : absolute) out += c == kPathSeparator ? '\\' : c;
    if (out.size() == 2) out += '\\';
    return out;
}

Locale chooseLocale(const std::string& japanese) {
    const std::string own = launcherCtype();
    if (isJapanese(own) && isUtf8Locale(own)) return {{}, PathFit::Cp932};
    if (isUtf8Locale(japanese)) return {japanese, PathFit::Cp932};
    // The file names are UTF-8: a locale of another character set reads them wrong.
    if (isUtf8Locale(own)) return {{}, PathFit::Ascii};
    if (isUtf8Locale("C.UTF-8")) return {"C.UTF-8", PathFit::Ascii};
    return {{}, PathFit::Ascii};
}

std::vector<std::string> environment(const std::string& lcAll) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        if (!lcAll.empty() && std::strncmp(*entry, "LC_ALL=", 7) == 0) continue;
        out.emplace_back(*entry);
    }
    if (!lcAll.empty()) out.push_back("LC_ALL=" + lcAll);
    return out;
}

bool holds(PathFit fit, const std::string& path) {
    if (text::isAscii(path)) return true;
    if (fit == PathFit::Ascii) return false;
    // Only what converts back to the same characters: a path read as something
    // else names another file.
    std::string bytes;
    return text::cp932::encode(path, bytes).empty() && text::cp932::decode(bytes) == path;
}

std::vector<std::string> windowsPaths(const std::vector<std::string>& paths, const Locale& locale,
                                      int timeoutMs) {
    std::vector<std::string> absolute;
    bool lineSafe = true;  // winepath answers one line a path
    for (const std::string& p : paths) {
        absolute.push_back(absolutePath(p));
        if (absolute.back().find_first_of("\r\n") != std::string::npos) lineSafe = false;
    }
    const std::string winepath = lineSafe ? findOnPath("winepath") : std::string();
    std::vector<std::string> envStrings = environment(locale.lcAll);
    std::vector<char*> env = pointers(envStrings);

    std::optional<std::vector<std::string>> answered;
    if (!winepath.empty()) answered = askWinepath(winepath, "-w", absolute, env, timeoutMs, false);
    if (!answered) {
        // A winepath that fails or hangs on this would on the short forms too.
        std::vector<std::string> out;
        for (const std::string& p : absolute) out.push_back(zDrivePath(p));
        return out;
    }
    std::vector<std::string> out = std::move(*answered);

    std::vector<std::size_t> unheld;
    std::vector<std::string> longForms;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (holds(locale.fit, out[i])) continue;
        unheld.push_back(i);
        longForms.push_back(out[i]);
    }
    if (unheld.empty()) return out;
    if (auto shortForms = askWinepath(winepath, "-s", longForms, env, timeoutMs, true)) {
        for (std::size_t k = 0; k < unheld.size(); ++k) {
            const std::string& form = (*shortForms)[k];
            if (!form.empty() && holds(locale.fit, form)) out[unheld[k]] = form;
        }
    }
    return out;
}

}  // namespace platform::wine
