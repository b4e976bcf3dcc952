// Cost of reading and writing one key of a typical settings file, against the
// cost of the file-system work that cannot be avoided (baselines in the same run).
//
//   bench_settings [--benchmark_repetitions=N ...]
//
// Each file system is measured in its own directory: $TMPDIR (or /tmp), where
// fsync reaches the disk, and /dev/shm when present, where fsync is nearly free
// and the parsing and composing of a write show most.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/RatioReporter.h"
#include "formats/ProfileFile.h"

namespace {

// 100 lines: the [Tarvix] section among others, comments and blank lines, and
// the key a read has to look for longest at the very end.
std::string settingsText() {
    std::string t = "; TarvixLauncher settings\r\n";
    t += "[General]\r\n";
    for (int i = 1; i <= 20; ++i)
        t += "Option" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    t += "\r\n[Tarvix]\r\n";
    t += "RomDirectry=/home/user/roms/\r\nTarvixDirectry=/opt/tarvix/\r\nBMPDirectry=/home/user/"
         "bmp/\r\n";
    t += "VSync=On\r\nVGA=Off\r\nJoy=1\r\nModeX=Off\r\nAnalyse=On\r\n";
    t += "\r\n[Window]\r\n";
    for (int i = 1; i <= 20; ++i)
        t += "Pos" + std::to_string(i) + "=" + std::to_string(i * 15) + "\r\n";
    t += "\r\n; most recently used first\r\n[Recent]\r\n";
    int lines = 0;
    for (char c : t) lines += c == '\n';
    for (int i = 1; lines < 100; ++i, ++lines) {
        t += "File" + std::to_string(i) + "=/home/user/roms/game" + std::to_string(i) + ".zip\r\n";
    }
    return t;
}

std::string lastKeyOf(const std::string& text) {
    const size_t begin = text.rfind("\r\nFile") + 2;
    return text.substr(begin, text.find('=', begin) - begin);
}

std::string readWhole(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        out.resize(static_cast<size_t>(st.st_size));
        const ssize_t n = ::read(fd, out.data(), out.size());
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return out;
}

struct Place {
    std::string label;  // file system
    std::string dir;
    std::string file;
};

void BM_ReadWholeFile(benchmark::State& state, const Place* place) {
    for (auto _ : state) benchmark::DoNotOptimize(readWhole(place->file));
}

void BM_ReadLastKey(benchmark::State& state, const Place* place, std::string key) {
    if (formats::readProfileString("Recent", key, place->file).empty()) {
        state.SkipWithError("the key is not in the file");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(formats::readProfileString("Recent", key, place->file));
}

void BM_WriteKey(benchmark::State& state, const Place* place) {
    const char* values[] = {"On", "Off"};
    int n = 0;
    for (auto _ : state) {
        const platform::Status s =
            formats::writeProfileString("Tarvix", "VSync", values[n ^= 1], place->file);
        if (!s.ok()) {
            state.SkipWithError(s.error().c_str());
            break;
        }
    }
}

// What any atomic replacement of these bytes costs: temporary file, write,
// fsync, rename, directory fsync.
void BM_ReplaceSameBytes(benchmark::State& state, const Place* place) {
    const std::string bytes = readWhole(place->file);
    const std::string target = place->dir + "/baseline.ini";
    for (auto _ : state) {
        std::string temp = place->dir + "/.baseline.ini.XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        bool ok = fd >= 0 &&
                  ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        const int dirFd = ::open(place->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dirFd >= 0 && ::fsync(dirFd) == 0;
        if (dirFd >= 0) ::close(dirFd);
        if (!ok) {
            state.SkipWithError("baseline replacement failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<Place> places;
    const char* tmp = std::getenv("TMPDIR");
    places.push_back({"disk", tmp && *tmp ? tmp : "/tmp", {}});
    if (std::filesystem::is_directory("/dev/shm")) places.push_back({"shm", "/dev/shm", {}});

    const std::string text = settingsText();
    const std::string key = lastKeyOf(text);
    for (Place& p : places) {
        std::string pattern = p.dir + "/tarvix-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror(pattern.c_str());
            return 1;
        }
        p.dir = pattern;
        p.file = p.dir + "/QVT.ini";
        if (FILE* f = std::fopen(p.file.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    for (const Place& p : places) {
        benchmark::RegisterBenchmark(("ReadWholeFile/" + p.label).c_str(), BM_ReadWholeFile, &p);
        benchmark::RegisterBenchmark(("ReadLastKey/" + p.label).c_str(), BM_ReadLastKey, &p, key);
        benchmark::RegisterBenchmark(("ReplaceSameBytes/" + p.label).c_str(), BM_ReplaceSameBytes,
                                     &p);
        benchmark::RegisterBenchmark(("WriteKey/" + p.label).c_str(), BM_WriteKey, &p);
    }

    // Each measurement against its baseline on the same file system.
    bench::RatioReporter reporter(
        "Ratios (real time, median when repeated):", [&places](bench::RatioReporter& runs) {
            for (const auto& [what, base] : {std::pair{"ReadLastKey", "ReadWholeFile"},
                                             std::pair{"WriteKey", "ReplaceSameBytes"}}) {
                for (const Place& p : places) {
                    runs.ratio(std::string(what) + "/" + p.label,
                               std::string(base) + "/" + p.label);
                }
            }
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const Place& p : places) {
        std::error_code ec;
        std::filesystem::remove_all(p.dir, ec);
    }
    return 0;
}
