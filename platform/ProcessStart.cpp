#include "platform/ProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Wine.h"

// How the emulator is started, and why:
//
// Double fork. The launcher forks a middle child, which calls setsid(), forks the
// program's process, watches it for the watch time (waitpid() with WNOHANG, as
// its parent), writes one report on a pipe of its own and exits; the launcher
// reaps the middle child with waitpid() on its pid once the report is there. The program is then an
// orphan that init (or the nearest subreaper) reaps, so no zombie is left however long it runs, and
// the launcher never waits for it. posix_spawn() would make the program our own child, and reaping
// it would need SIGCHLD set to SIG_IGN or a SIGCHLD handler: both are process-wide and would take
// exit statuses away from every other waitpid() user in the process (Qt's QProcess among them).
//
// SIGCHLD. The launcher's disposition is left as it is. If whoever started the
// launcher set it to SIG_IGN, the kernel reaps the middle child itself and
// waitpid() answers ECHILD, which counts as reaped. The program gets default
// dispositions for every signal and an empty signal mask: an inherited SIG_IGN for
// SIGCHLD would make its own waitpid() calls fail, an ignored SIGPIPE or a blocked
// signal would change how it behaves, and both survive exec.
//
// Failure to exec reaches the launcher through a pipe with O_CLOEXEC: the child
// writes {stage, errno}; end of file without a word means exec succeeded, since
// only a successful exec (or the exit of every writer) closes the write end.
// The middle child closes its own copy right after the fork, so the launcher
// learns the exec result as soon as there is one, before the watch ends.
//
// Output. The program's stdout and stderr are one O_APPEND descriptor to its log,
// opened by the launcher before the start: the program writes it itself, and a
// first launch still running keeps its own file when the next one is put in place.
//
// Only async-signal-safe calls run between fork() and exec: the launcher may have
// other threads (Qt's), and a lock one of them held at fork() stays held for good
// in the child. So every array and string the children use is made beforehand.

namespace platform {
namespace {

enum ChildStage : int { kStarted = 0, kForkStage = 1, kExecStage = 2, kPipeStage = 3 };
enum WatchReport : int { kStillRunning = 0, kExitedReport = 1, kSignaledReport = 2 };

// How often the middle child looks whether the program has ended.
constexpr long kWatchStepNs = 5'000'000;

// What the children use, made before fork().
struct ChildPlan {
    const char* file = nullptr;  // the path found by findProgram
    char** argv = nullptr;
    char** envp = nullptr;
    int errorFd = -1;
    int reportFd = -1;  // the watch's report to the launcher
    int logFd = -1;     // the program's stdout and stderr; -1: the launcher's own
    long long watchNs = 0;
    unsigned maxFd = 0;  // bound for closing descriptors one by one when close_range is missing
    struct sigaction defaultAction {};
    sigset_t emptyMask{};
};

// The same for what exec reports, which means other things here.
std::string execReason(int err) {
    const char* words = nullptr;
    switch (err) {
        case ENOEXEC:
            words = "実行できる形式のファイルではありません";
            break;
        case EACCES:
            words = "実行の許可がありません";
            break;
        case ENOENT:
            words = "ファイル、またはそれを動かすインタプリタが見つかりません";
            break;
        default:
            return files::errorText(err);
    }
    return std::string(words) + "（" + files::systemText(err) + "）";
}

void reportToParent(int fd, int stage, int err) {
    const int report[2] = {stage, err};
    // One write below PIPE_BUF: the parent sees all of it or nothing.
    while (write(fd, report, sizeof report) < 0 && errno == EINTR) {
    }
}

void closeRange(unsigned first, unsigned last, unsigned maxFd) {
    if (first > last) return;
    if (close_range(first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd < maxFd; ++fd) close(static_cast<int>(fd));
}

// Descriptors the launcher did not mean to pass on (sockets, files opened by Qt or
// plugins without O_CLOEXEC) must not live on in the emulator.
void closeInheritedDescriptors(const ChildPlan& plan) {
    int keep[3] = {plan.errorFd, plan.reportFd, plan.logFd};
    std::sort(keep, keep + 3);  // no allocation: safe after fork
    unsigned next = 3;
    for (const int fd : keep) {
        if (fd < static_cast<int>(next)) continue;
        closeRange(next, static_cast<unsigned>(fd) - 1, plan.maxFd);
        next = static_cast<unsigned>(fd) + 1;
    }
    closeRange(next, ~0U, plan.maxFd);
}

long long monotonicNs() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Waits for the program up to the watch time: how it ended, or that it runs on.
void watchProgram(pid_t pid, long long watchNs, int report[2]) {
    const long long deadline = monotonicNs() + watchNs;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid && WIFEXITED(status)) {
            report[0] = kExitedReport;
            report[1] = WEXITSTATUS(status);
            return;
        }
        if (got == pid && WIFSIGNALED(status)) {
            report[0] = kSignaledReport;
            report[1] = WTERMSIG(status);
            return;
        }
        if (got < 0 && errno != EINTR) return;  // not ours to tell
        if (monotonicNs() >= deadline) return;
        const struct timespec step = {0, kWatchStepNs};
        nanosleep(&step, nullptr);
    }
}

[[noreturn]] void runProgram(const ChildPlan& plan) {
    // Every signal is still blocked here (see start), so no handler of the
    // launcher can run in this process before the dispositions are reset.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &plan.defaultAction, nullptr);
    sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr);
    if (plan.logFd >= 0) {
        // dup2 clears O_CLOEXEC on the copies; the original closes at exec.
        dup2(plan.logFd, STDOUT_FILENO);
        dup2(plan.logFd, STDERR_FILENO);
    }
    // execve, not execvp: execvp hands a file it cannot exec (ENOEXEC) to /bin/sh.
    execve(plan.file, plan.argv, plan.envp);
    reportToParent(plan.errorFd, kExecStage, errno);
    _exit(127);
}

[[noreturn]] void runMiddleChild(const ChildPlan& plan) {
    // A new session: the program keeps running when the launcher's terminal goes,
    // and gets none of the terminal's signals.
    setsid();
    closeInheritedDescriptors(plan);
    // Its own program's end must reach its waitpid(), whatever the launcher set.
    sigaction(SIGCHLD, &plan.defaultAction, nullptr);
    // _Fork: fork() would run the atfork handlers of the launcher's libraries,
    // which are not safe here.
    const pid_t pid = _Fork();
    if (pid == 0) runProgram(plan);
    if (pid < 0) {
        reportToParent(plan.errorFd, kForkStage, errno);
        _exit(0);
    }
    close(plan.errorFd);
    if (plan.logFd >= 0) close(plan.logFd);
    int report[2] = {kStillRunning, 0};
    watchProgram(pid, plan.watchNs, report);
    reportToParent(plan.reportFd, report[0], report[1]);
    _exit(0);
}

// Whole notes are compared: one path may end another's (/bin/Tarvix.exe and
// /usr/local/bin/Tarvix.exe), and each is told.
void appendNote(std::vector<std::string>& notes, std::string note) {
    if (std::find(notes.begin(), notes.end(), note) != notes.end()) return;  // reached twice
    notes.push_back(std::move(note));
}

}  // namespace

Result<std::string> findProgram(const Launch& launch) {
    const std::string& program = launch.program;
    if (program.empty()) return Status::failure("起動するプログラムが指定されていません。");

    std::vector<std::string> dirs;
    std::string searched;
    if (program.find(kPathSeparator) != std::string::npos) {
        // A name with a directory in it is taken as it is, not searched, as execvp does.
        dirs.emplace_back();
    } else {
        if (!launch.programDir.empty()) {
            dirs.push_back(launch.programDir);
            searched += "エミュレータのディレクトリ（" + launch.programDir + "）、";
        }
        if (std::string own = launcherDir(); !own.empty()) {
            searched += "ランチャーのディレクトリ（" + own + "）、";
            dirs.push_back(std::move(own));
        }
        dirs.emplace_back(".");
        searched += "カレントディレクトリ、PATH";
        for (std::string& dir : pathDirs()) dirs.push_back(std::move(dir));
    }

    // What was found under the name but cannot be run, in search order.
    std::vector<std::string> notes;
    for (const std::string& dir : dirs) {
        const std::optional<std::string> found = resolveCase(joinPath(dir, program));
        if (!found) continue;
        struct stat st {};
        if (stat(found->c_str(), &st) != 0) {
            appendNote(notes, *found + " を調べられません（" + files::errorText(errno) + "）。");
        } else if (S_ISDIR(st.st_mode)) {
            appendNote(notes, *found + " はディレクトリです。");
        } else if (!S_ISREG(st.st_mode)) {
            appendNote(notes, *found + " は通常のファイルではありません。");
        } else if (faccessat(AT_FDCWD, found->c_str(), X_OK, AT_EACCESS) != 0) {
            // A Windows program copied over keeps no execute bit; Wine runs it.
            if (wine::examine(*found) != wine::ExeForm::kNotWindows) return *found;
            appendNote(notes, *found + " には実行の許可がありません。");
        } else {
            return *found;
        }
    }

    if (!notes.empty()) {
        std::string message = quoted(program) + "を起動できません。";
        for (const std::string& note : notes) message += note;
        return Status::failure(std::move(message));
    }
    if (searched.empty()) return Status::failure(quoted(program) + "が見つかりません。");
    return Status::failure(quoted(program) + "が見つかりません。探した場所: " + searched + "。");
}

namespace {

struct Spawned {
    int stage = kStarted;
    int error = 0;
    pid_t middle = -1;  // still to be reaped once its report is read (kStarted only)
    int reportFd = -1;
};

// Reads one report of two ints; false when the pipe ended first.
bool readReport(int fd, int report[2]) {
    size_t have = 0;
    const size_t want = 2 * sizeof(int);
    while (have < want) {
        const ssize_t got = read(fd, reinterpret_cast<char*>(report) + have, want - have);
        if (got > 0) {
            have += static_cast<size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return have == want;
}

void reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Forks and execs `file` detached (see the top of this file) with the environment
// `envp` (null: the launcher's), its output to `logFd` (-1: the launcher's), watched
// for `watchNs`; says how far it got.
Spawned spawnDetached(const std::string& file, std::vector<char*>& argv, char** envp, int logFd,
                      long long watchNs) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {kPipeStage, errno};
    int watchFds[2];
    if (pipe2(watchFds, O_CLOEXEC) != 0) {
        const int err = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        return {kPipeStage, err};
    }

    ChildPlan plan;
    plan.file = file.c_str();
    plan.argv = argv.data();
    plan.envp = envp ? envp : environ;
    plan.errorFd = pipeFds[1];
    plan.reportFd = watchFds[1];
    plan.logFd = logFd;
    plan.watchNs = watchNs;
    const long openMax = sysconf(_SC_OPEN_MAX);
    plan.maxFd = openMax > 0 ? static_cast<unsigned>(openMax) : 1024U;
    plan.defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&plan.defaultAction.sa_mask);
    sigemptyset(&plan.emptyMask);

    // Blocked across fork() so that no handler of the launcher runs in a child.
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t middle = fork();
    if (middle == 0) runMiddleChild(plan);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    close(pipeFds[1]);
    close(watchFds[1]);
    if (middle < 0) {
        close(pipeFds[0]);
        close(watchFds[0]);
        return {kForkStage, forkError};
    }

    int report[2] = {0, 0};
    const bool failed = readReport(pipeFds[0], report);
    close(pipeFds[0]);
    if (!failed) return {kStarted, 0, middle, watchFds[0]};
    // The program never ran, so the watch ends at once.
    close(watchFds[0]);
    reap(middle);
    return {report[0], report[1]};
}

Status failureOf(const Spawned& spawned, const std::string& failed) {
    if (spawned.stage == kPipeStage)
        return Status::failure(failed + files::errorText(spawned.error));
    if (spawned.stage == kForkStage) {
        return Status::failure(failed + "プロセスを作れません（" + files::errorText(spawned.error) +
                               "）");
    }
    return Status::failure(failed + execReason(spawned.error));
}

// execve() does not write through argv; the const_casts only meet its signature.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Wine gets the program and the path arguments as Windows paths; the other
// arguments (the switches) stay as they are. It runs in the locale that hands
// the program those paths whole (see platform/Wine.h).
Status startThroughWine(const Launch& launch, const std::string& path, wine::ExeForm form,
                        const std::string& failed, const std::string& japaneseLocale,
                        Spawned& spawned, int logFd, long long watchNs) {
    switch (form) {
        case wine::ExeForm::kTooShort:
            return Status::failure(failed +
                                   "「MZ」で始まりますが、Windows のプログラムとしては短すぎます"
                                   "（実行できる形式のファイルではありません）");
        case wine::ExeForm::kNotWindows:
            return Status::failure(failed + execReason(EACCES));
        case wine::ExeForm::kWindows:
            break;
    }
    const std::string winePath = findOnPath("wine");
    if (winePath.empty()) {
        return Status::failure(
            quoted(launch.program) + "（" + path +
            "）は Windows のプログラムです。起動には Wine が要りますが、PATH に wine "
            "が見つかりません。Debian では「sudo apt-get install wine」でインストールできます"
            "（32 ビットのプログラムには wine32 も要ります: 「sudo dpkg --add-architecture i386 "
            "&& sudo apt-get update && sudo apt-get install wine32」）。");
    }

    const std::size_t pathArgs = std::min(launch.pathArgs, launch.args.size());
    std::vector<std::string> paths = {path};
    paths.insert(paths.end(), launch.args.begin(),
                 launch.args.begin() + static_cast<std::ptrdiff_t>(pathArgs));
    const wine::Locale locale = wine::chooseLocale(japaneseLocale);
    std::vector<std::string> args = wine::windowsPaths(paths, locale);
    args.insert(args.begin(), "wine");
    args.insert(args.end(), launch.args.begin() + static_cast<std::ptrdiff_t>(pathArgs),
                launch.args.end());
    std::vector<char*> argv = argvOf(args);
    const std::vector<std::string> env = wine::environment(locale.lcAll);
    std::vector<char*> envp = argvOf(env);
    spawned = spawnDetached(winePath, argv, envp.data(), logFd, watchNs);
    if (spawned.stage == kStarted) return {};
    return failureOf(spawned, failed + "wine（" + winePath + "）を起動できません: ");
}

// The log made new, empty, and put in place; the write descriptor for the program
// and a read one for the launcher. {-1, -1} when it cannot be made.
std::pair<int, int> makeLog(const std::string& logPath) {
    if (logPath.empty()) return {-1, -1};
    files::makeDirectories(dirName(logPath), 0700);
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        logPath + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int writeFd =
        open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (writeFd < 0) return {-1, -1};
    const int readFd = open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    // A new empty file, never one with bytes: a rename of its own is enough.
    if (readFd < 0 || rename(temp.c_str(), logPath.c_str()) != 0) {
        unlink(temp.c_str());
        close(writeFd);
        if (readFd >= 0) close(readFd);
        return {-1, -1};
    }
    return {writeFd, readFd};
}

}  // namespace

LaunchWatch::LaunchWatch(pid_t middle, int reportFd, int logFd, std::string logPath)
    : m_middle(middle), m_reportFd(reportFd), m_logFd(logFd), m_logPath(std::move(logPath)) {}

LaunchWatch::LaunchWatch(LaunchWatch&& other) noexcept
    : m_middle(std::exchange(other.m_middle, -1)),
      m_reportFd(std::exchange(other.m_reportFd, -1)),
      m_logFd(std::exchange(other.m_logFd, -1)),
      m_logPath(std::move(other.m_logPath)) {}

LaunchWatch& LaunchWatch::operator=(LaunchWatch&& other) noexcept {
    if (this != &other) {
        release();
        m_middle = std::exchange(other.m_middle, -1);
        m_reportFd = std::exchange(other.m_reportFd, -1);
        m_logFd = std::exchange(other.m_logFd, -1);
        m_logPath = std::move(other.m_logPath);
    }
    return *this;
}

LaunchWatch::~LaunchWatch() { release(); }

void LaunchWatch::release() {
    if (m_middle > 0) {
        // The middle process only; the program is in no group of it to be reached.
        kill(m_middle, SIGKILL);
        reap(m_middle);
        m_middle = -1;
    }
    if (m_reportFd >= 0) close(m_reportFd);
    if (m_logFd >= 0) close(m_logFd);
    m_reportFd = -1;
    m_logFd = -1;
}

std::optional<LaunchEnd> LaunchWatch::takeReport() {
    if (m_reportFd < 0) return std::nullopt;
    int report[2] = {0, 0};
    const bool got = readReport(m_reportFd, report);
    close(m_reportFd);
    m_reportFd = -1;
    if (m_middle > 0) reap(m_middle);
    m_middle = -1;
    if (!got) return std::nullopt;
    switch (report[0]) {
        case kExitedReport:
            return LaunchEnd{LaunchEnd::Kind::kExited, report[1]};
        case kSignaledReport:
            return LaunchEnd{LaunchEnd::Kind::kSignaled, report[1]};
        default:
            return LaunchEnd{};
    }
}

std::string LaunchWatch::logTail(std::size_t maxBytes) const {
    if (m_logFd < 0) return {};
    struct stat st {};
    if (fstat(m_logFd, &st) != 0) return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t from = size > maxBytes ? size - maxBytes : 0;
    std::string out(size - from, '\0');
    std::size_t used = 0;
    while (used < out.size()) {
        const ssize_t n =
            pread(m_logFd, out.data() + used, out.size() - used, static_cast<off_t>(from + used));
        if (n > 0) {
            used += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    out.resize(used);
    return out;
}

Status PosixProcessStart::start(const Launch& launch) {
    LaunchWatch watch;
    const Status status = startFor(launch, watch, std::chrono::milliseconds(0));
    if (status.ok()) (void)watch.takeReport();
    return status;
}

Status PosixProcessStart::startWatched(const Launch& launch, LaunchWatch& watch) {
    return startFor(launch, watch, m_watchTime);
}

Status PosixProcessStart::startFor(const Launch& launch, LaunchWatch& watch,
                                   std::chrono::milliseconds watchTime) {
    const Result<std::string> found = findProgram(launch);
    if (!found.ok()) return found.status();
    const std::string& path = *found;

    const auto [logWrite, logRead] = makeLog(launch.logPath);
    const long long watchNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(watchTime).count();
    Spawned spawned;
    Status status;
    const std::string failed = quoted(launch.program) + "（" + path + "）を起動できません: ";
    // A Windows program that is executable runs by itself where the system knows
    // how (a binfmt handler); elsewhere exec refuses it and Wine takes over.
    if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) {
        std::vector<std::string> args = {launch.program};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv = argvOf(args);
        spawned = spawnDetached(path, argv, nullptr, logWrite, watchNs);
        if (spawned.stage != kStarted) {
            const wine::ExeForm form = spawned.stage == kExecStage && spawned.error == ENOEXEC
                                           ? wine::examine(path)
                                           : wine::ExeForm::kNotWindows;
            status = form == wine::ExeForm::kNotWindows
                         ? failureOf(spawned, failed)
                         : startThroughWine(launch, path, form, failed, m_japaneseLocale, spawned,
                                            logWrite, watchNs);
        }
    } else {
        status = startThroughWine(launch, path, wine::examine(path), failed, m_japaneseLocale,
                                  spawned, logWrite, watchNs);
    }
    if (logWrite >= 0) close(logWrite);
    if (!status.ok()) {
        if (logRead >= 0) close(logRead);
        return status;
    }
    watch = LaunchWatch(spawned.middle, spawned.reportFd, logRead,
                        logRead >= 0 ? launch.logPath : std::string());
    return {};
}

}  // namespace platform
