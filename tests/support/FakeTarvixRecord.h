#pragma once

// Reading what tests/FakeTarvix.cpp recorded, and installing it where a launch
// will look for the emulator. Needs FAKE_TARVIX_PATH (set by tests/CMakeLists.txt).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef FAKE_TARVIX_PATH
#error "FAKE_TARVIX_PATH must name the fake_tarvix program"
#endif

namespace testsupport {

// How the fake was started. On disk: NUL-terminated fields, in the order of the
// members below, argv last and one field per argument; lists are decimal numbers
// separated by blanks. NUL cannot occur in an argument or a path, so every other
// byte comes back as it was.
struct FakeRecord {
    std::string exe;  // the file that ran (/proc/self/exe)
    std::string cwd;
    long sessionId = 0;
    std::vector<int> openFds;  // open descriptors above 2
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
    std::vector<std::string> argv;  // argv[0] included
};

inline constexpr char kFakeRecordVariable[] = "FAKE_TARVIX_RECORD";
// When set, the fake waits for this file to appear before it records anything.
inline constexpr char kFakeHoldVariable[] = "FAKE_TARVIX_HOLD";

inline std::vector<int> parseNumberList(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    for (int n = 0; in >> n;) out.push_back(n);
    return out;
}

// Parses a record; nothing when it is not one.
inline std::optional<FakeRecord> parseFakeRecord(const std::string& bytes) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1) {
        fields.push_back(bytes.substr(start, nul - start));
    }
    if (start != bytes.size() || fields.size() < 7) return std::nullopt;
    FakeRecord record;
    record.exe = fields[0];
    record.cwd = fields[1];
    record.sessionId = std::stol(fields[2]);
    record.openFds = parseNumberList(fields[3]);
    record.ignoredSignals = parseNumberList(fields[4]);
    record.blockedSignals = parseNumberList(fields[5]);
    record.argv.assign(fields.begin() + 6, fields.end());
    return record;
}

// Waits for the fake to write `path`, then reads it. The limit is generous: it
// bounds a wait for a detached process the test cannot wait for, it times nothing.
// Nothing when no record came.
inline std::optional<FakeRecord> waitForFakeRecord(
    const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            return parseFakeRecord(bytes.str());
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Copies the fake to dir/name with mode 0755 and returns that path. Throws when it
// cannot, which fails the test.
inline std::string installFakeTarvix(const std::string& dir, std::string_view name = "Tarvix.exe") {
    const std::filesystem::path target = std::filesystem::path(dir) / name;
    std::filesystem::copy_file(FAKE_TARVIX_PATH, target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
    return target.string();
}

}  // namespace testsupport
