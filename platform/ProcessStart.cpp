#include "platform/ProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// program's process and exits at once; the launcher reaps the middle child with
// waitpid() on its pid. The program is then an orphan that init (or the nearest
// subreaper) reaps, so no zombie is left however long it runs, and the launcher
// never waits for it. posix_spawn() would make the program our own child, and
// reaping it would need SIGCHLD set to SIG_IGN or a SIGCHLD handler: both are
// process-wide and would take exit statuses away from every other waitpid() user
// in the process (Qt's QProcess among them).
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
//
// Only async-signal-safe calls run between fork() and exec: the launcher may have
// other threads (Qt's), and a lock one of them held at fork() stays held for good
// in the child. So every array and string the children use is made beforehand.

namespace platform {
namespace {

enum ChildStage : int { kStarted = 0, kForkStage = 1, kExecStage = 2, kPipeStage = 3 };

// What the children use, made before fork().
struct ChildPlan {
    const char* file = nullptr;  // the path found by findProgram
    char** argv = nullptr;
    char** envp = nullptr;
    int errorFd = -1;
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
    const unsigned keep = static_cast<unsigned>(plan.errorFd);
    if (keep < 3) {
        closeRange(3, ~0U, plan.maxFd);
        return;
    }
    closeRange(3, keep - 1, plan.maxFd);
    closeRange(keep + 1, ~0U, plan.maxFd);
}

[[noreturn]] void runProgram(const ChildPlan& plan) {
    // Every signal is still blocked here (see start), so no handler of the
    // launcher can run in this process before the dispositions are reset.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &plan.defaultAction, nullptr);
    sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr);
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
    // _Fork: fork() would run the atfork handlers of the launcher's libraries,
    // which are not safe here.
    const pid_t pid = _Fork();
    if (pid == 0) runProgram(plan);
    if (pid < 0) reportToParent(plan.errorFd, kForkStage, errno);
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
};

// Forks and execs `file` detached (see the top of this file) with the environment
// `envp` (null: the launcher's); says how far it got.
Spawned spawnDetached(const std::string& file, std::vector<char*>& argv, char** envp = nullptr) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {kPipeStage, errno};

    ChildPlan plan;
    plan.file = file.c_str();
    plan.argv = argv.data();
    plan.envp = envp ? envp : environ;
    plan.errorFd = pipeFds[1];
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
    if (middle < 0) {
        close(pipeFds[0]);
        return {kForkStage, forkError};
    }
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    int report[2] = {0, 0};
    size_t have = 0;
    while (have < sizeof report) {
        const ssize_t got =
            read(pipeFds[0], reinterpret_cast<char*>(report) + have, sizeof report - have);
        if (got > 0) {
            have += static_cast<size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    if (have < sizeof report) return {};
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
                        const std::string& failed, const std::string& japaneseLocale) {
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
    const Spawned spawned = spawnDetached(winePath, argv, envp.data());
    if (spawned.stage == kStarted) return {};
    return failureOf(spawned, failed + "wine（" + winePath + "）を起動できません: ");
}

}  // namespace

Status PosixProcessStart::start(const Launch& launch) {
    const Result<std::string> found = findProgram(launch);
    if (!found.ok()) return found.status();
    const std::string& path = *found;

    const std::string failed = quoted(launch.program) + "（" + path + "）を起動できません: ";
    // A Windows program that is executable runs by itself where the system knows
    // how (a binfmt handler); elsewhere exec refuses it and Wine takes over.
    if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) {
        std::vector<std::string> args = {launch.program};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv = argvOf(args);
        const Spawned spawned = spawnDetached(path, argv);
        if (spawned.stage == kStarted) return {};
        if (spawned.stage != kExecStage || spawned.error != ENOEXEC) {
            return failureOf(spawned, failed);
        }
        const wine::ExeForm form = wine::examine(path);
        if (form == wine::ExeForm::kNotWindows) return failureOf(spawned, failed);
        return startThroughWine(launch, path, form, failed, m_japaneseLocale);
    }
    return startThroughWine(launch, path, wine::examine(path), failed, m_japaneseLocale);
}

}  // namespace platform
