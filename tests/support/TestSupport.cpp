/*
 * Keeps the tests from leaving traces: environment variables, current directory, temporary
 * directories and mounts are changed in constructors and put back in destructors. TestHome builds
 * on the others, pointing a table of variables into a TempDir through one ScopedEnv each, and the
 * first one alive is remembered in a process-wide pointer that startedWith() consults. TmpfsMount
 * likewise mounts over a TempDir of its own. The free functions read, write and list files, and
 * run a check in a forked child without root's rights.
 */
#include "tests/support/TestSupport.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
    // Copied before the variable is changed, since setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

ScopedCwd::ScopedCwd(const std::string& dir) : m_old(fs::current_path().string()) {
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    // With an error code, a former directory that has since gone does not throw out of the
    // destructor.
    std::error_code ignored;
    fs::current_path(m_old, ignored);
}

namespace {

// Each variable, and where in the home it points.
struct HomePart {
    const char* variable;
    const char* dir;  // relative to the home; "" is the home itself
};
constexpr HomePart kHomeParts[] = {
    {"HOME", ""},
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_STATE_HOME", ".local/state"},
    {"XDG_CACHE_HOME", ".cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
};
// What a home is made with, besides those: the parents of .local's two.
constexpr const char* kHomeMadeWith = ".local";

const TestHome* g_outermostHome = nullptr;

}  // namespace

// Former values are recorded for kept variables too, so before() answers for the whole table. Each
// must be read before its ScopedEnv replaces it.
TestHome::TestHome(const std::vector<std::string>& kept) {
    for (const HomePart& part : kHomeParts) {
        const char* old = std::getenv(part.variable);
        m_before.emplace_back(part.variable, old ? std::optional<std::string>(old) : std::nullopt);
        if (std::find(kept.begin(), kept.end(), part.variable) != kept.end()) continue;
        const std::string dir = *part.dir ? m_dir.file(part.dir) : m_dir.path();
        // Missing parents are made as well: .local appears on the way to .local/share, which is
        // why written() has to know of it separately.
        fs::create_directories(dir);
        m_vars.push_back(std::make_unique<ScopedEnv>(part.variable, dir));
    }
    // As the base directories require of it; Qt refuses one others may enter.
    if (exists(m_dir.file("runtime"))) chmod(m_dir.file("runtime").c_str(), 0700);
    // A nested home leaves this alone: its own before() would hold the outer home's paths, not
    // those the program started with.
    if (!g_outermostHome) g_outermostHome = this;
}

// After this body the members go in reverse order, so the variables are back before the directory
// is removed.
TestHome::~TestHome() {
    if (g_outermostHome == this) g_outermostHome = nullptr;
}

std::optional<std::string> TestHome::before(const std::string& variable) const {
    for (const auto& [name, value] : m_before) {
        if (name == variable) return value;
    }
    // A variable outside kHomeParts ends here and reads the same as one that was unset.
    return std::nullopt;
}

std::vector<std::string> TestHome::written() const {
    std::vector<std::string> made = {kHomeMadeWith};
    for (const HomePart& part : kHomeParts) {
        if (*part.dir) made.emplace_back(part.dir);
    }
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             m_dir.path(), fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = fs::relative(it->path(), m_dir.path()).string();
        // Only exact names are left out: .config is skipped, but .config/app.ini is reported.
        if (std::find(made.begin(), made.end(), name) == made.end()) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

const TestHome* TestHome::outermost() { return g_outermostHome; }

std::optional<std::string> TestHome::startedWith(const std::string& variable) {
    if (g_outermostHome) return g_outermostHome->before(variable);
    const char* value = std::getenv(variable.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarvix-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    // mkdtemp gives the directory mode 0700; chmod, unlike a creation mode, is not narrowed by the
    // umask.
    chmod(m_path.c_str(), 0777);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests leave read-only directories behind; give write access back so removal works.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the increment descends, so a closed directory is opened in time to be
        // walked. Links are passed over because chmod would follow them and change a directory
        // outside this tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0777);
    }
    chmod(m_path.c_str(), 0777);
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(std::string_view name) const { return m_path + "/" + std::string(name); }

TmpfsMount::TmpfsMount(const std::string& options) {
    m_mounted = ::mount("tmpfs", m_dir.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (m_mounted) chmod(m_dir.path().c_str(), 0777);
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH unhooks the mount even while files on it are open. m_dir is destroyed after this,
    // so it removes the plain directory beneath.
    if (m_mounted) ::umount2(m_dir.path().c_str(), MNT_DETACH);
}

bool TmpfsMount::remountReadOnly() {
    return m_mounted &&
           ::mount(nullptr, m_dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool runUnprivileged(const std::function<bool()>& check) {
    // Output still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Groups go first and the user last, because after setuid the process may no longer change
        // its groups.
        if (geteuid() == 0) {
            // 65534 is "nobody" on Debian; root's supplementary groups go too.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                std::fprintf(stderr, "runUnprivileged: cannot drop to nobody\n");
                _exit(2);
            }
        }
        // _exit skips exit handlers and static destructors, and the caller's objects are never
        // unwound, so the child does not delete temporary directories the parent still uses.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait; only other errors give up.
        if (errno != EINTR) {
            std::perror("runUnprivileged: waitpid");
            return false;
        }
    }
    if (!WIFEXITED(status)) {
        std::fprintf(stderr, "runUnprivileged: child did not exit normally\n");
        return false;
    }
    if (WEXITSTATUS(status) == 2) return false;
    return WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
