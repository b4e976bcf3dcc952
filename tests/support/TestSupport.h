#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR, removed with everything in it (permissions
// restored first) when the object goes. Made traversable by all, so a check run
// as another user (runUnprivileged) can reach it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(std::string_view name) const;

private:
    std::string m_path;
};

// A small tmpfs on a fresh directory: another file system, which can also be
// made full or read-only. Mounting needs root (CAP_SYS_ADMIN); without it ok()
// is false and the test should skip. Unmounted and removed when the object goes.
class TmpfsMount {
public:
    explicit TmpfsMount(const std::string& options = "size=1m");
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& path() const { return m_dir.path(); }
    std::string file(std::string_view name) const { return m_dir.file(name); }
    bool remountReadOnly();

private:
    TempDir m_dir;
    bool m_mounted = false;
};

// Sets an environment variable (or unsets it, for nullopt) for the life of the
// object, then puts back what was there, so no test leaves its variables to
// the next.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Makes `dir` the current directory for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string m_old;
};

// HOME and the XDG base directories (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR) in a fresh temporary
// directory for the life of the object, laid out as a home is (.config,
// .local/share, .local/state, .cache, and a runtime directory only its owner
// may enter), then the variables put back. What a test starts (the launcher,
// Qt, Wine, a script) writes there, never into the user's home: every test
// program's main makes one, and the script tests run under with_test_home
// (tests/CMakeLists.txt). `kept` names variables left as they are.
class TestHome {
public:
    explicit TestHome(const std::vector<std::string>& kept = {});
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& path() const { return m_dir.path(); }  // HOME
    std::string file(std::string_view name) const { return m_dir.file(name); }
    // What `variable` held before this home took over; nullopt when unset.
    std::optional<std::string> before(const std::string& variable) const;
    // What has been made under the home since, directories included, as paths
    // relative to it, sorted; what the home was made with is left out.
    std::vector<std::string> written() const;

    // The first home this process made that is still there: the program's
    // own, whose before() is the home the program was started with. Null
    // when there is none.
    static const TestHome* outermost();
    // What one of those variables held when the program started: the
    // outermost home's before(), or the variable as it is when there is none.
    static std::optional<std::string> startedWith(const std::string& variable);

private:
    TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_before;
    std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

void writeFile(const std::string& path, std::string_view bytes);
// Whether `text` holds `part`: for messages that name a path or a reason.
bool has(const std::string& text, const std::string& part);
// The names in `dir`, sorted, so a test sees a temporary file left behind.
std::vector<std::string> entries(const std::string& dir);
std::string readFile(const std::string& path);  // throws when it cannot be read
bool exists(const std::string& path);

// Runs `check` in a forked child that, when this process is root, first drops to
// the unprivileged user "nobody": root passes every permission check, so tests
// of read-only and unreadable files would prove nothing. Returns the child's
// answer; a crash or failure to drop privileges counts as false with a message
// to stderr.
bool runUnprivileged(const std::function<bool()>& check);

// UTF-16 with its byte-order mark, as Notepad saves "Unicode" (little endian)
// and "Unicode big endian".
inline std::string utf16(std::string_view utf8, bool bigEndian = false) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).u16string()) {
        const auto low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

inline std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace testsupport
