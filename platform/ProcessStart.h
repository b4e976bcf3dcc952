#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Status.h"
#include "platform/Wine.h"

namespace platform {

struct Launch {
    std::string program;            // a bare name, looked up; never run through a shell
    std::vector<std::string> args;  // one element per argument, after argv[0]
    std::string programDir;         // searched first when not empty (the emulator directory)
    std::size_t pathArgs = 0;       // the first pathArgs arguments name files: a Windows
                                    // program started through Wine gets them in Windows form
    std::string logPath{};          // where the program's stdout and stderr go ("" or a log
                                    // that cannot be made: where the launcher's own go)
};

// How long after its start a program's end is still told as a failure to start.
inline constexpr std::chrono::milliseconds kLaunchWatchTime{5000};

// How a watched program ended within the watch time, or that it did not.
struct LaunchEnd {
    enum class Kind { kRunning, kExited, kSignaled };
    Kind kind = Kind::kRunning;
    int value = 0;  // the exit status, or the signal
};

// A started program under watch. The middle process of the start waits for the
// program up to the watch time, writes one report to reportFd() and exits; the
// program, when still running then, is left alone. Owns its descriptors; one
// given up before its report kills the middle process (never the program) and
// reaps it.
class LaunchWatch {
public:
    LaunchWatch() = default;
    LaunchWatch(pid_t middle, int reportFd, int logFd, std::string logPath);
    LaunchWatch(LaunchWatch&& other) noexcept;
    LaunchWatch& operator=(LaunchWatch&& other) noexcept;
    LaunchWatch(const LaunchWatch&) = delete;
    LaunchWatch& operator=(const LaunchWatch&) = delete;
    ~LaunchWatch();

    // Readable once the watch is over (for poll or a socket notifier); -1 when done.
    int reportFd() const { return m_reportFd; }
    // A descriptor to the program's log to read its last lines from; -1 when the
    // log could not be made.
    int logFd() const { return m_logFd; }
    const std::string& logPath() const { return m_logPath; }
    // Reads the report, waiting for it when it has not come yet, and reaps the
    // middle process. nullopt when the watch told nothing (its process died).
    std::optional<LaunchEnd> takeReport();
    // Up to `maxBytes` of the log's end.
    std::string logTail(std::size_t maxBytes) const;

private:
    void release();
    pid_t m_middle = -1;
    int m_reportFd = -1;
    int m_logFd = -1;
    std::string m_logPath;
};

class ProcessStart {
public:
    virtual ~ProcessStart() = default;
    // Starts the program detached, in the current directory, and does not wait.
    virtual Status start(const Launch& launch) = 0;
    // The same start, with the program's first moments watched: on success
    // `watch` holds the watch, when this start keeps one.
    virtual Status startWatched(const Launch& launch, LaunchWatch& watch) {
        static_cast<void>(watch);
        return start(launch);
    }
};

// The POSIX process start: looks the program up in programDir, the launcher's
// own directory, the current directory, then PATH; leaves no zombie. Returns
// once the program's exec has succeeded or failed, never later. A Windows program
// (a file that starts with "MZ") that the system cannot start by itself is
// started through `wine` found on PATH, with its path and the path arguments in
// the Windows form, in a Japanese UTF-8 locale (`japaneseLocale`) unless the
// launcher's own is one; see platform/Wine.h.
class PosixProcessStart final : public ProcessStart {
public:
    explicit PosixProcessStart(std::string japaneseLocale = wine::kJapaneseLocale)
        : m_japaneseLocale(std::move(japaneseLocale)) {}
    Status start(const Launch& launch) override;
    // Watched for the watch time; the watch holds the log's descriptor too.
    Status startWatched(const Launch& launch, LaunchWatch& watch) override;
    // Tests shorten the watch.
    void setWatchTime(std::chrono::milliseconds watchTime) { m_watchTime = watchTime; }

private:
    Status startFor(const Launch& launch, LaunchWatch& watch, std::chrono::milliseconds watchTime);
    std::string m_japaneseLocale;
    std::chrono::milliseconds m_watchTime = kLaunchWatchTime;
};

// Where start() would find the program: the path of an executable regular file
// or of a readable one that starts with "MZ" (for Wine); when there is none, the
// failure says what was found instead. In each directory the name matches
// without regard to letter case; a name that holds a "/" is taken as a path and
// not searched.
Result<std::string> findProgram(const Launch& launch);

}  // namespace platform
