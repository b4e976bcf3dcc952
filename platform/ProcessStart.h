#pragma once

#include <cstddef>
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
};

class ProcessStart {
public:
    virtual ~ProcessStart() = default;
    // Starts the program detached, in the current directory, and does not wait.
    virtual Status start(const Launch& launch) = 0;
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

private:
    std::string m_japaneseLocale;
};

// Where start() would find the program: the path of an executable regular file
// or of a readable one that starts with "MZ" (for Wine); when there is none, the
// failure says what was found instead. In each directory the name matches
// without regard to letter case; a name that holds a "/" is taken as a path and
// not searched.
Result<std::string> findProgram(const Launch& launch);

}  // namespace platform
