// Replacing a file whole through a change of its old bytes. The settings file
// and the launcher's state are written this way (their tests cover the write
// itself); here is what a change that checks the file's version relies on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

namespace files = platform::files;
using testsupport::entries;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

struct Seen {
    files::FileState state;
    std::string old;
    int calls = 0;
};

// A change that records what it was given and answers `answer`.
files::Change recording(Seen& seen, std::optional<std::string> answer) {
    return [&seen, answer](const files::FileState& state,
                           std::string old) -> std::optional<std::string> {
        seen = {state, std::move(old), seen.calls + 1};
        return answer;
    };
}

// The change sees the file as a reader that opened it saw it, so comparing the
// two tells whether the file is still the version that was read; a change that
// declines leaves the very file, not a copy of it.
TEST(FileReplace, TheChangeSeesTheFileAsReadAndMayLeaveItAsItIs) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    const std::string record = "\"a\",\"m\",\"r\",\"g\"\r\n";
    writeFile(path, record);
    const files::FileState read = files::InputFile(path).state();
    ASSERT_TRUE(read.exists);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    Seen seen;
    const files::Replaced kept = files::replaceFile(path, recording(seen, std::nullopt));
    EXPECT_EQ(kept.error, 0);
    EXPECT_FALSE(kept.written);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.state, read);
    EXPECT_EQ(seen.old, record);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(path), record);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QVT.CSV"});

    // A change made is a new version: the state a reader kept no longer matches.
    const files::Replaced changed = files::replaceFile(path, recording(seen, record + record));
    EXPECT_EQ(changed.error, 0);
    EXPECT_TRUE(changed.written);
    EXPECT_EQ(readFile(path), record + record);
    EXPECT_NE(files::InputFile(path).state(), read);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QVT.CSV"});

    // No file yet: no state and no bytes; declining makes none.
    const std::string fresh = dir.file("new.csv");
    const files::Replaced none = files::replaceFile(fresh, recording(seen, std::nullopt));
    EXPECT_EQ(none.error, 0);
    EXPECT_EQ(seen.calls, 3);
    EXPECT_FALSE(seen.state.exists);
    EXPECT_EQ(seen.old, "");
    EXPECT_FALSE(testsupport::exists(fresh));
}

}  // namespace
