// The home every test program runs in (testsupport::TestHome, made by its
// main): what the program and the processes it starts write into their home
// lands there, and never in the home the tests were started with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/UserDirs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TestHome;

// Gives an unset variable a visible text, since a std::string must not be made from a null
// pointer.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(TestHome, TheProgramAndItsChildrenWriteIntoAHomeOfTheirOwn) {
    const TestHome* home = TestHome::outermost();
    ASSERT_NE(home, nullptr) << "the program runs in no home of its own";
    // Each variable with its place below the home; HOME is the home itself, hence the empty
    // suffix.
    const struct {
        const char* variable;
        const char* dir;
    } parts[] = {{"HOME", ""},
                 {"XDG_CONFIG_HOME", "/.config"},
                 {"XDG_DATA_HOME", "/.local/share"},
                 {"XDG_STATE_HOME", "/.local/state"},
                 {"XDG_CACHE_HOME", "/.cache"},
                 {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto& part : parts) {
        EXPECT_EQ(env(part.variable), home->path() + part.dir) << part.variable;
        EXPECT_TRUE(fs::is_directory(home->path() + part.dir)) << part.variable;
    }
    EXPECT_NE(home->before("HOME"), home->path());
    struct stat runtime {};
    ASSERT_EQ(::stat(home->file("runtime").c_str(), &runtime), 0);
    // The mask drops the file type and keeps the permission bits: the runtime directory must be
    // open to its owner alone.
    EXPECT_EQ(runtime.st_mode & 07777, 0700u);
    EXPECT_EQ(platform::stateDir(), home->file(".local/state/tarvixlauncher"));

    // Taken before the child runs, because this program may already have written here. The child's
    // two files and one directory are then added, and the list sorted to match the order written()
    // gives.
    std::vector<std::string> want = home->written();
    EXPECT_EQ(testsupport::runProgram({"/bin/sh", "-c",
                                       "mkdir \"$XDG_STATE_HOME/made\" && : >\"$HOME/file\" && "
                                       ": >\"$XDG_CONFIG_HOME/settings.conf\""}),
              0);
    want.insert(want.end(), {".config/settings.conf", ".local/state/made", "file"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(home->written(), want);
    // The home is shared by the whole program, so what the child made is taken out again.
    fs::remove(home->file(".config/settings.conf"));
    fs::remove(home->file(".local/state/made"));
    fs::remove(home->file("file"));

    {
        // One inside it keeps what it is told to and puts everything back.
        const TestHome inner({"XDG_RUNTIME_DIR"});
        // The inner home takes over the variables, but outermost() still answers with the
        // program's own home.
        EXPECT_EQ(TestHome::outermost(), home);
        EXPECT_EQ(env("HOME"), inner.path());
        EXPECT_EQ(env("XDG_STATE_HOME"), inner.file(".local/state"));
        EXPECT_EQ(env("XDG_RUNTIME_DIR"), home->file("runtime"));
        // What the inner home replaced is the outer home, not the one the tests were started with.
        EXPECT_EQ(inner.before("HOME"), home->path());
    }
    // The inner home is gone here, so each variable must point into the outer one again.
    for (const auto& part : parts) {
        EXPECT_EQ(env(part.variable), home->path() + part.dir) << part.variable;
    }
}

}  // namespace
