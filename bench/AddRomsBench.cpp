// --add-roms on a ROM folder of empty archives, against the cost of merely
// listing the folder, measured in the same run. Run in a Release build:
//   ./build-release/bench/bench_addroms
// The temporary folders are made under $TMPDIR: the flush is real only on a disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "core/AddRoms.h"
#include "formats/CatalogueAppender.h"
#include "platform/DirectoryList.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kSizes[] = {1'000, 10'000};

// A launcher directory whose ROM folder holds `n` empty archives with names
// as ROM sets have them: short, ASCII, some in capitals.
struct Folder {
    testsupport::TempDir dir;
    std::string csv = dir.file("QVT.CSV");
    std::string roms = dir.file("roms");

    explicit Folder(int n) {
        testsupport::writeFile(dir.file("QVT.ini"), "[Tarvix]\r\nRomDirectry=roms/\r\n");
        std::filesystem::create_directory(roms);
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, i % 10 == 0 ? "GAME%05d.ZIP" : "game%05d.zip", i);
            testsupport::writeFile(roms + "/" + name, "");
        }
    }
};

Folder& folder(int n) {
    static std::map<int, std::unique_ptr<Folder>> made;
    auto& f = made[n];
    if (!f) f = std::make_unique<Folder>(n);
    return *f;
}

void ListRomFolder(benchmark::State& state) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    std::vector<platform::DirectoryEntry> entries;
    for (auto _ : state) {
        if (platform::listDirectory(f.roms, entries) != 0) state.SkipWithError("list");
        benchmark::DoNotOptimize(entries.data());
    }
}

// The first run: every archive added, to a catalogue that is not there yet.
void AddRoms(benchmark::State& state) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(f.csv.c_str());
        state.ResumeTiming();
        const auto result = core::addRomsFromFolder(f.dir.path());
        if (!result.ok() || result->added.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("add");
    }
}

// The second run: every archive listed already, nothing written.
void AddRomsAgain(benchmark::State& state) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    ::unlink(f.csv.c_str());
    if (!core::addRomsFromFolder(f.dir.path()).ok()) state.SkipWithError("first run");
    for (auto _ : state) {
        const auto result = core::addRomsFromFolder(f.dir.path());
        if (!result.ok() || !result->added.empty()) state.SkipWithError("again");
    }
}

// What the batch saves: the same records appended one at a time, each with
// its own lock, read of the catalogue and flush.
void OneByOne(benchmark::State& state) {
    Folder& f = folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(f.csv.c_str());
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i) {
            const std::string n = "game" + std::to_string(i);
            if (!formats::catalogue::appendRecord(f.csv, {n, "不明", n, "不明"}).ok()) {
                state.SkipWithError("append");
                break;
            }
        }
    }
}

void sized(benchmark::internal::Benchmark* b) {
    b->ArgName("n")->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int n : kSizes) b->Arg(n);
}

BENCHMARK(ListRomFolder)->Apply(sized);
BENCHMARK(AddRoms)->Apply(sized);
BENCHMARK(AddRomsAgain)->Apply(sized);
// One size only: ten thousand flushes take long on a disk.
BENCHMARK(OneByOne)
    ->ArgName("n")
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void summary(bench::RatioReporter& runs) {
    const auto at = [](const char* name, int n) {
        return std::string(name) + "/n:" + std::to_string(n);
    };
    for (int n : kSizes) {
        std::printf("%d archives:\n", n);
        runs.ratio(at("AddRoms", n), at("ListRomFolder", n));
        runs.ratio(at("AddRomsAgain", n), at("ListRomFolder", n));
    }
    runs.ratio(at("AddRoms", 10'000), at("AddRoms", 1'000));
    runs.ratio(at("OneByOne", 1'000), at("AddRoms", 1'000));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter("Ratios of medians (real time):", summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
