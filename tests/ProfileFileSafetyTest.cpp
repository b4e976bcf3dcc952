// The settings file's safety: read-only files and directories, links, owners,
// concurrent writers and writers killed half-way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formats/ProfileFile.h"
#include "tests/support/TestSupport.h"

using formats::readProfileString;
using formats::writeProfileString;
using testsupport::entries;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Returns the permission bits with set-id and sticky bits, without the file type, so that results
// compare directly with octal constants. A failed stat is recorded as a test failure but does not
// stop the caller.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Root may open a 0444 file for writing, and a rename does not ask for the file's own mode at all.
// Neither step would fail by itself, so the refusal has to come from a look at the permission
// bits.
TEST(ProfileFileWrite, ReadOnlyFileIsNotReplacedEvenByRoot) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const platform::Status s = writeProfileString("Tarvix", "A", "1", path);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("読み取り専用"), std::string::npos) << s.error();
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(modeOf(path), 0444u);
}

// A directory that refuses new files: the file is written in place, and no
// new file may be made there.
TEST(ProfileFileWrite, ReadOnlyDirectoryWritesInPlace) {
    TempDir dir;
    // Only this subdirectory loses its write permission; the temporary directory around it stays
    // as it was made.
    const std::string sub = dir.file("ro");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/QVT.ini";
    const std::string before = "[Tarvix]\r\nA=0\r\n";
    writeFile(path, before);
    // The file itself is writable by all: only the directory stops the rename.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Has to come after the file is made: from here on an unprivileged process can add no entry to
    // the directory.
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    // Changing the existing file needs no new directory entry and must succeed. Making new.ini
    // needs one and must fail, with the file's name in the error.
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        const platform::Status replace = writeProfileString("Tarvix", "A", "1", path);
        const platform::Status create = writeProfileString("Tarvix", "A", "1", sub + "/new.ini");
        return replace.ok() && !create.ok() && create.error().find("new.ini") != std::string::npos;
    }));
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nA=1\r\n");
    // Shows that neither new.ini nor a temporary file was made.
    EXPECT_EQ(entries(sub), std::vector<std::string>{"QVT.ini"});
}

// If a failed read were taken for an empty file, the write would go through and leave only the new
// key, and the line Other=keep would be lost. The write must fail instead.
TEST(ProfileFileWrite, UnreadableFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string before = "[Tarvix]\r\nA=0\r\nOther=keep\r\n";
    writeFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0222), 0);  // writable, not readable
    EXPECT_TRUE(testsupport::runUnprivileged([&] {
        const platform::Status s = writeProfileString("Tarvix", "A", "1", path);
        return !s.ok() && s.error().find("読み込めません") != std::string::npos;
    }));
    // The file's owner may be the one who could not read it.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(readFile(path), before);
}

// Three paths fail for different reasons: a regular file used as a directory, a directory in place
// of the file, and a parent that does not exist. The last listing shows that the missing parent
// was not created on the way.
TEST(ProfileFileWrite, PathsThatAreNoFileFail) {
    TempDir dir;
    const std::string plain = dir.file("plain.txt");
    writeFile(plain, "text");
    EXPECT_FALSE(writeProfileString("Tarvix", "A", "1", plain + "/QVT.ini").ok());
    EXPECT_EQ(readFile(plain), "text");
    EXPECT_FALSE(writeProfileString("Tarvix", "A", "1", dir.path()).ok());
    EXPECT_FALSE(writeProfileString("Tarvix", "A", "1", dir.file("missing/QVT.ini")).ok());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"plain.txt"});
}

TEST(ProfileFileWrite, KeepsPermissionsAndHonoursUmask) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    writeFile(path, "[Tarvix]\r\nA=0\r\n");
    // Differs from the 0644 that a new file gets under the common umask of 022, so a replacement
    // that did not take over the old mode would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "1", path).ok());
    EXPECT_EQ(modeOf(path), 0640u);

    // The umask belongs to the whole process. It is put back before the first assertion, because a
    // failed ASSERT leaves the test at once and later tests would run with 027.
    const mode_t old = ::umask(027);
    const platform::Status s = writeProfileString("Tarvix", "A", "1", dir.file("new.ini"));
    ::umask(old);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(modeOf(dir.file("new.ini")), 0640u);  // 0666 & ~027, not mkstemp's 0600
}

// A rename onto the link's own path would put a regular file in its place and leave the target
// with its old text, so the link has to be followed before anything is replaced.
TEST(ProfileFileWrite, ReplacesTheTargetOfASymbolicLink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string target = dir.file("real/QVT.ini");
    const std::string link = dir.file("QVT.ini");
    writeFile(target, "[Tarvix]\r\nA=0\r\n");
    // The link's text is relative and counts from the directory the link is in, not from the
    // working directory of the process.
    ASSERT_EQ(::symlink("real/QVT.ini", link.c_str()), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "1", link).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "[Tarvix]\r\nA=1\r\n");

    // A link whose target does not exist yet: the target is created.
    const std::string dangling = dir.file("dangling.ini");
    // Following this link ends at a missing file, so it looks like a path that does not exist. The
    // new file must appear at the target, with the link left alone.
    ASSERT_EQ(::symlink("real/created.ini", dangling.c_str()), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "2", dangling).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(readFile(dir.file("real/created.ini")), "[Tarvix]\r\nA=2\r\n");
}

// ---------------------------------------------------------------------------
// Concurrent writers, interrupted writes, in-place writes

namespace concurrency {

// Runs `body` in a child process; returns its pid.
pid_t spawn(const std::function<void()>& body) {
    // Empties the output buffers first; otherwise the child would start with a copy of any pending
    // text and could print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        // Ends the child here, without exit handlers and without returning into the test, which
        // would otherwise go on running in two processes.
        _exit(0);
    }
    return pid;
}

// Waits for the child and reaps it. Only exit status 0 counts, which spawn gives when the body
// returns; a child ended by a signal or by _exit(1) gives false.
bool exitedCleanly(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so only other errors end the
        // loop.
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace concurrency

// If both writers read the same old file and each put back its own changed copy, the later one
// would drop the other's key. The test finds such losses by looking for every key afterwards.
TEST(ProfileFileConcurrency, TwoProcessesWritingDifferentKeysLoseNothing) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    writeFile(path, "[Tarvix]\r\n");
    constexpr int kWrites = 150;
    const auto writer = [&](const char* prefix) {
        return concurrency::spawn([&path, prefix] {
            for (int i = 0; i < kWrites; ++i) {
                const std::string n = std::to_string(i);
                // A failed assertion in the child would not reach the parent's results, so a
                // failed write is reported through the exit status that exitedCleanly checks.
                if (!writeProfileString("Tarvix", prefix + n, n, path).ok()) _exit(1);
                // Rewriting the last key too: its final value must stay.
                if (!writeProfileString("Tarvix", std::string(prefix) + "Last", n, path).ok())
                    _exit(1);
            }
        });
    };
    // Both writers are started before either is waited for, so that their writes overlap.
    const pid_t a = writer("A");
    const pid_t b = writer("B");
    ASSERT_TRUE(concurrency::exitedCleanly(a));
    ASSERT_TRUE(concurrency::exitedCleanly(b));
    int lost = 0;
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string n = std::to_string(i);
            // Counts instead of expecting, which gives one number for all 300 keys. A lost key
            // reads as empty and so differs from its number.
            lost += readProfileString("Tarvix", prefix + n, path) != n;
        }
        // Each writer sets this key 150 times, with 0 to 149, so 149 must remain. A lower number
        // would mean that an old copy of the file came back later.
        EXPECT_EQ(readProfileString("Tarvix", std::string(prefix) + "Last", path),
                  std::to_string(kWrites - 1));
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QVT.ini"});
}

TEST(ProfileFileConcurrency, KillsDuringWritesLeaveNoTornFileNorTemporary) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    // Large enough that a write takes a while to be killed in.
    std::string big = "[Tarvix]\r\n";
    // Together with the header this makes about 45 kB, all of it placed before the counter.
    for (int i = 0; i < 2000; ++i) big += "Filler" + std::to_string(i) + "=some value\r\n";
    writeFile(path, big + "Counter=0\r\n");
    // The fixed seed gives the same series of delays in each run, from 200 to 3199 microseconds,
    // so the kills fall at varied points of a write.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        // The loop has no end of its own: the child stops through the kill, or with status 1 when
        // a write fails.
        const pid_t pid = concurrency::spawn([&path] {
            for (int i = 1;; ++i) {
                if (!writeProfileString("Tarvix", "Counter", std::to_string(i), path).ok())
                    _exit(1);
            }
        });
        ::usleep(static_cast<useconds_t>(200 + random() % 3000));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Once the child is reaped no writer is left, so the checks below look at a file that no
        // longer changes.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
        // Whole: the last line and the first filler are both there.
        const std::string now = readFile(path);
        // The counter is the only key written, so everything before it must be the same bytes as
        // at the start. A file cut short or half overwritten fails here.
        ASSERT_TRUE(now.starts_with(big)) << "round " << round;
        // How far the counter got depends on the moment of the kill, so only its presence can be
        // checked.
        ASSERT_FALSE(readProfileString("Tarvix", "Counter", path).empty()) << "round " << round;
        // At most the one temporary of the write that was killed: none pile up.
        for (const std::string& name : entries(dir.path())) {
            // The one temporary name allowed is fixed. With a new name for each write, the 60
            // kills could leave up to 60 files.
            EXPECT_TRUE(name == "QVT.ini" || name == ".QVT.ini.tarvix-new") << name;
        }
    }
    // A temporary that a kill left between its naming and the rename goes with
    // the next write.
    ASSERT_TRUE(writeProfileString("Tarvix", "Counter", "done", path).ok());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"QVT.ini"});
}

// A rename would give this path a new file and leave the second name with the old text. Both names
// must go on sharing one file, so it has to be rewritten where it is.
TEST(ProfileFileWrite, HardLinkedFileIsWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.file("QVT.ini");
    const std::string other = dir.file("shared.ini");
    writeFile(path, "[Tarvix]\r\nA=0\r\n; comment\r\n");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "1", path).ok());
    // The new text is one byte shorter than the old. Without the cut, the last byte of the old
    // file, a line feed, would remain as an extra one at the end.
    ASSERT_TRUE(writeProfileString("Tarvix", "A", "", path).ok());  // shorter: truncated
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // An unchanged inode and a link count of two show that the file was not replaced; the text is
    // then read through the other name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(readFile(other), "[Tarvix]\r\nA=\r\n; comment\r\n");
}

// A sticky shared directory: the user may write the file, not rename over it;
// the file stays its owner's.
TEST(ProfileFileWrite, FileOfAnotherUserInASharedDirectoryKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    TempDir dir;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // The mode given to mkdir is reduced by the umask, so the open permissions and the sticky bit
    // are set explicitly.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string path = shared + "/QVT.ini";
    writeFile(path, "[Tarvix]\r\nA=0\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_TRUE(testsupport::runUnprivileged(
        [&] { return writeProfileString("Tarvix", "A", "1", path).ok(); }));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The test runs as root, so root made the file. One that the unprivileged user had put in its
    // place would carry that user's id.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(readFile(path), "[Tarvix]\r\nA=1\r\n");
    // The user may create files in this directory, so a temporary made before the refused rename
    // could stay behind.
    EXPECT_EQ(entries(shared), std::vector<std::string>{"QVT.ini"});
}

}  // namespace
