// Catalogue reading, selection and appending against the cost of merely
// reading the file, measured in the same run, up to a million records. Run in
// a Release build:
//   ./build-release/bench/bench_catalogue
// The summary at the end gives the ratios and the heap figures of a refresh.
// DecodeAll is a refresh that decodes every name before the list gets them,
// for comparison with RefreshNums, which leaves them as stored.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchCatalogues.h"
#include "bench/RatioReporter.h"
#include "core/cQVT.h"
#include "formats/CatalogueReader.h"
#include "platform/Memory.h"
#include "tests/support/Fakes.h"
#include "text/NameList.h"
#include "text/StoredNames.h"
#include "text/Text.h"

// ---- Heap accounting: every allocation of the program, in usable bytes. The C
// library's allocator is wrapped rather than operator new, so that the names'
// buffer, which grows by realloc, is counted too.
extern "C" {
void* __libc_malloc(std::size_t n) noexcept;
void* __libc_calloc(std::size_t n, std::size_t size) noexcept;
void* __libc_realloc(void* p, std::size_t n) noexcept;
void __libc_free(void* p) noexcept;
}

namespace {

// Counted only while gCounting is set, around the one refresh whose heap is
// measured, so the timed loops run without the bookkeeping. Relaxed loads and
// stores rather than fetch_add: the benchmarks run on one thread.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void add(std::size_t n) {
    const std::size_t live = gLive.load(std::memory_order_relaxed) + n;
    gLive.store(live, std::memory_order_relaxed);
    if (live > gPeak.load(std::memory_order_relaxed)) gPeak.store(live, std::memory_order_relaxed);
}
void sub(std::size_t n) { gLive.store(gLive.load(std::memory_order_relaxed) - n); }
bool counting() { return gCounting.load(std::memory_order_relaxed); }

}  // namespace

extern "C" {
void* malloc(std::size_t n) noexcept {
    void* p = __libc_malloc(n);
    if (p && counting()) add(malloc_usable_size(p));
    return p;
}
void* calloc(std::size_t n, std::size_t size) noexcept {
    void* p = __libc_calloc(n, size);
    if (p && counting()) add(malloc_usable_size(p));
    return p;
}
void* realloc(void* p, std::size_t n) noexcept {
    if (!counting()) return __libc_realloc(p, n);
    const std::size_t old = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, n);
    if (!q) {
        if (n == 0) sub(old);
        return q;
    }
    // A block that moved was, for a moment, there twice: counted so at the peak.
    if (q != p) {
        add(malloc_usable_size(q));
        sub(old);
    } else {
        sub(old);
        add(malloc_usable_size(q));
    }
    return q;
}
void free(void* p) noexcept {
    if (p && counting()) sub(malloc_usable_size(p));
    __libc_free(p);
}
}

namespace {

constexpr int kSizes[] = {1'000, 10'000, 100'000, 1'000'000};

using bench::Catalogues;
using bench::Names;
using bench::romName;

// The core bound to a fake list alone (a settings or add-entry window's
// object), reading the catalogue `path`.
struct ListOnly {
    explicit ListOnly(const std::string& path) { qvt.qvtCsv = path; }
    fakes::FakeListBox list;
    core::GameList shared{list};
    fakes::FakeServices services;
    cQVT qvt{services.view(), shared};
};

Names namesOf(const benchmark::State& state) {
    return state.range(1) != 0 ? Names::kLong : Names::kMixed;
}

// The least any reader must do: the whole file into memory, lines counted.
void Baseline(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = Catalogues::get().path(records, namesOf(state));
    for (auto _ : state) bench::readFloor(path, records);
}

// Heap of one refresh of `path` into an empty list: what is left afterwards is
// the names (their buffer and their ends); anything above it at the peak is
// the reader's, and the names' buffer while it grows (a block that realloc
// moved counts as there twice, though a large one moves by remapping).
void countRefreshHeap(benchmark::State& state, const std::string& path, int records) {
    ListOnly bound(path);
    fakes::FakeListBox& list = bound.list;
    cQVT& qvt = bound.qvt;
    qvt.RefreshNums();  // once uncounted: the list's first fill registers it
    list.replaceItems(nullptr);
    // Live bytes count from zero here; frees of older blocks (none happen
    // during a refresh into an empty list) would only lower the figures.
    gLive.store(0);
    gPeak.store(0);
    gCounting.store(true);
    qvt.RefreshNums();
    gCounting.store(false);
    const std::size_t peak = gPeak.load();
    const std::size_t held = gLive.load();
    if (list.names.size() != static_cast<std::size_t>(records)) std::abort();
    state.counters["peak_heap"] = static_cast<double>(peak);
    state.counters["names_heap"] = static_cast<double>(held);
    state.counters["reader_extra"] = static_cast<double>(peak - held);
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
long statusKiB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, length) == 0) kib = std::strtol(line + length, nullptr, 10);
    }
    std::fclose(f);
    return kib;
}

// A damaged catalogue: 1,000 records, then a quote that never closes and runs
// for 64 MiB of text with commas and line ends. The list gets 1,001 items, the
// last of them cut at the field cap, and the heap stays the names plus the
// reader's fixed buffer.
void RefreshUnclosedQuote(benchmark::State& state) {
    const std::string path = Catalogues::get().dir() + "/unclosed.csv";
    if (!std::filesystem::exists(path)) {
        std::filesystem::copy_file(Catalogues::get().path(1'000, Names::kMixed), path);
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (!f) std::abort();
        std::fputc('"', f);
        const std::string block = "text, and more text\r\n";
        for (std::size_t n = 0; n < (std::size_t{64} << 20); n += block.size()) {
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);
    }
    for (auto _ : state) countRefreshHeap(state, path, 1'001);
    // Resident memory: the names' room, reserved the size of the file, is
    // heap that is never touched past the pages made ahead of the names.
    ListOnly bound(path);
    fakes::FakeListBox& list = bound.list;
    cQVT& qvt = bound.qvt;
    qvt.RefreshNums();
    list.replaceItems(nullptr);
    ::malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);  // the peak of resident memory starts again from here
        std::fclose(f);
    }
    const long before = statusKiB("VmRSS:");
    qvt.RefreshNums();
    state.counters["resident_extra"] = static_cast<double>(statusKiB("VmHWM:") - before) * 1024.0;
}

void Refresh(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = Catalogues::get().path(records, namesOf(state));
    countRefreshHeap(state, path, records);
    ListOnly bound(path);
    fakes::FakeListBox& list = bound.list;
    cQVT& qvt = bound.qvt;
    for (auto _ : state) {
        qvt.RefreshNums();
        benchmark::DoNotOptimize(list.names.size());
    }
    if (list.names.size() != static_cast<std::size_t>(records)) std::abort();
}

// A refresh of a list already filled, each after a refresh of 100,000 and
// one of a million records by other windows that then close, and a pause: one refresh a repetition,
// and the median, min and max of them. Also the resident memory the list's names hold after it, in
// bytes a record.
void RefreshAfterOthers(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const Names names = namesOf(state);
    const auto refreshOnce = [](const std::string& path) { ListOnly(path).qvt.RefreshNums(); };
    const std::string path = Catalogues::get().path(records, names);
    const std::string others[] = {Catalogues::get().path(100'000, names),
                                  Catalogues::get().path(1'000'000, names)};
    ListOnly bound(path);
    fakes::FakeListBox& list = bound.list;
    cQVT& qvt = bound.qvt;
    qvt.RefreshNums();
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::string& other : others) refreshOnce(other);
        // A user's refresh comes a while later; by then a virtual machine may
        // have given memory freed this long to its host (free page reporting
        // waits 2 seconds), and taking it again costs what the host does.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        state.ResumeTiming();
        qvt.RefreshNums();
    }
    if (list.names.size() != static_cast<std::size_t>(records)) std::abort();
    // The heap's free pages given back, then the names freed and the same
    // again: what the names held.
    ::malloc_trim(0);
    const long heldKiB = statusKiB("VmRSS:");
    list.replaceItems(nullptr);
    ::malloc_trim(0);
    state.counters["resident_per_record"] =
        static_cast<double>(heldKiB - statusKiB("VmRSS:")) * 1024.0 / records;
}

// A refresh with a game shown (the last): the same pass also finds the game's
// row by its ROM name and shows it again.
void RefreshKeeping(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    fakes::MainControls controls;
    fakes::FakeServices services;
    cQVT qvt(services.view(), controls.bind());
    qvt.qvtCsv = Catalogues::get().path(records, namesOf(state));
    // A selection reads the picture directory from the settings file.
    qvt.IniFile = Catalogues::get().settingsFile();
    qvt.RefreshNums();
    controls.list.index = records - 1;
    if (!qvt.BmpLoadNums().ok()) std::abort();
    for (auto _ : state) {
        qvt.RefreshNums();
        services.pictures.loaded.clear();
    }
    if (controls.list.index != records - 1 || qvt.GameFile != romName(records - 1)) std::abort();
}

// A refresh keeping a game that is no longer on its row (another program put
// a record before it): the names read, its row looked at, then the pass that
// compares every record's ROM name. The remembered game's start pays this
// after a change of the catalogue's order.
void RefreshKeepingMoved(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    fakes::MainControls controls;
    fakes::FakeServices services;
    const formats::LastGame moved{romName(records - 1), bench::lastName(records, namesOf(state)),
                                  records - 2};
    for (auto _ : state) {
        cQVT qvt(services.view(), controls.bind());
        qvt.qvtCsv = Catalogues::get().path(records, namesOf(state));
        qvt.IniFile = Catalogues::get().settingsFile();
        qvt.selectAtRefresh(moved);
        qvt.RefreshNums();
        services.pictures.loaded.clear();
    }
    if (controls.list.index != records - 1) std::abort();
}

// A refresh that reads the names as the launcher does and then decodes every
// one into a list of its own, which the list is handed: what decoding a name
// only when it is drawn saves a refresh.
void DecodeAll(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = Catalogues::get().path(records, namesOf(state));
    fakes::FakeListBox list;
    std::string name;
    for (auto _ : state) {
        formats::catalogue::Reader reader(path);
        text::NameList stored;
        reader.reserveStored(stored);
        while (reader.readStored(stored, 4096) != 0) {
        }
        text::NameList names;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            text::StoredNames::decode(stored[i], reader.storedEncoding(), name);
            names.push_back(name);
        }
        names.shrinkToFit();
        list.replaceItems(
            std::make_unique<text::StoredNames>(std::move(names), text::Encoding::kUtf8));
        benchmark::DoNotOptimize(list.names.size());
    }
    if (list.names.size() != static_cast<std::size_t>(records)) std::abort();
}

void SelectLast(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    fakes::MainControls controls;
    fakes::FakeServices services;
    cQVT qvt(services.view(), controls.bind());
    qvt.qvtCsv = Catalogues::get().path(records, namesOf(state));
    // A selection reads the picture directory from the settings file.
    qvt.IniFile = Catalogues::get().settingsFile();
    // A selection reads the version of the file the list shows.
    qvt.RefreshNums();
    controls.list.index = records - 1;
    for (auto _ : state) {
        if (!qvt.BmpLoadNums().ok()) std::abort();
        services.pictures.loaded.clear();
    }
    if (qvt.GameFile != romName(records - 1) || !controls.image.picture) std::abort();
}

// Dominated by fdatasync, so by the disk; reported for scale, not as a ratio.
void AddLine(benchmark::State& state) {
    const std::string copy = Catalogues::get().dir() + "/add.csv";
    std::filesystem::copy_file(Catalogues::get().path(100'000, Names::kMixed), copy,
                               std::filesystem::copy_options::overwrite_existing);
    const auto size = static_cast<off_t>(std::filesystem::file_size(copy));
    fakes::FakeServices services;
    fakes::MainControls window;
    cQVT qvt(services.view(), window.shared);
    qvt.qvtCsv = copy;
    for (auto _ : state) {
        if (!qvt.AddLineNums("新しいゲーム", "北斗工房", "newgame", "パズル").ok()) std::abort();
        state.PauseTiming();
        // Every iteration appends to the same 100,000 records.
        if (::truncate(copy.c_str(), size) != 0) std::abort();
        state.ResumeTiming();
    }
}

// Medians of five: other work on the machine moves single runs by a tenth.
void repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
// Every size with both kinds of names; "long:1" is the 10 to 30 characters.
void sized(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "long"});
    for (int names : {0, 1}) {
        for (int n : kSizes) b->Args({n, names});
    }
    repeated(b);
}

BENCHMARK(Baseline)->Apply(sized);
BENCHMARK(Refresh)->Apply(sized);
BENCHMARK(RefreshKeeping)->Apply(sized);
BENCHMARK(RefreshKeepingMoved)->Apply(sized);
BENCHMARK(DecodeAll)->Apply(sized);
BENCHMARK(SelectLast)->Apply(sized);
double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
BENCHMARK(RefreshAfterOthers)
    ->ArgNames({"n", "long"})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ComputeStatistics("min", minOf)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true);
BENCHMARK(AddLine)->Apply(repeated)->UseRealTime();
BENCHMARK(RefreshUnclosedQuote)->Unit(benchmark::kMillisecond)->Iterations(1);

// The targets, each in one place.
constexpr double kRefreshOverFloor = 2.0;
// A million long names take 44 MB of fresh pages at each refresh and give as
// many back (the list's last names, unmapped in the refresh): at most this.
constexpr double kRefreshOverFloorLong1M = 2.2;
// A million's names take fresh pages every refresh and give the last ones
// back, where 100,000's reuse the heap's: the refresh grows at most this much
// faster than the read floor does.
constexpr double kRefreshGrowthOverFloors = 1.5;
constexpr double kSelectLastOverFloor = 3.0;  // at 100,000
constexpr double kRefreshSlowestOverMedian = 1.5;
constexpr double kResidentPerRecord = 40;  // bytes, at a million mixed names
// The reader's 64 KiB buffer, the 4 KiB field cap, the pages made ahead in
// the names' two blocks (theirs and their ends') with the last call of each,
// and 64 KiB for the rest.
constexpr double kUnclosedResident =
    65536 + 4096 + 2 * (platform::PagesAhead::kAhead + (256 << 10)) + 65536;

// The ratios the targets are stated in, and the heap figures of a refresh.
void summary(bench::RatioReporter& runs) {
    for (const char* names : {"0", "1"}) {
        const std::string k = std::string("/long:") + names;
        const auto at = [&k](const char* what, int n) {
            return std::string(what) + "/n:" + std::to_string(n) + k;
        };
        std::printf("%s names:\n", names[0] == '1' ? "Long (10 to 30 characters)" : "Mixed");
        runs.ratio(at("Refresh", 100'000), at("Baseline", 100'000), kRefreshOverFloor);
        runs.ratio(at("Refresh", 1'000'000), at("Baseline", 1'000'000),
                   names[0] == '1' ? kRefreshOverFloorLong1M : kRefreshOverFloor);
        const auto growth = runs.ratio(at("Refresh", 1'000'000), at("Refresh", 100'000));
        const auto floors = runs.ratio(at("Baseline", 1'000'000), at("Baseline", 100'000));
        if (growth && floors) {
            runs.figure("  the refresh's growth / the read floor's", *growth / *floors,
                        kRefreshGrowthOverFloors);
        }
        runs.ratio(at("DecodeAll", 100'000), at("Baseline", 100'000));
        runs.ratio(at("DecodeAll", 1'000'000), at("Baseline", 1'000'000));
        runs.ratio(at("Refresh", 1'000'000), at("DecodeAll", 1'000'000));
        runs.ratio(at("SelectLast", 100'000), at("Baseline", 100'000), kSelectLastOverFloor);
        runs.ratio(at("SelectLast", 1'000'000), at("Baseline", 1'000'000));
        runs.ratio(at("SelectLast", 1'000'000), at("SelectLast", 100'000));
        runs.ratio(at("RefreshKeeping", 100'000), at("Refresh", 100'000));
        runs.ratio(at("RefreshKeeping", 1'000'000), at("Refresh", 1'000'000));
        runs.ratio(at("RefreshKeepingMoved", 1'000'000), at("Refresh", 1'000'000));
        const std::string after = at("RefreshAfterOthers", 1'000'000);
        if (runs.has(after)) {
            runs.figure("RefreshAfterOthers 1,000,000: slowest / median",
                        runs.time(after, "max") / runs.time(after), kRefreshSlowestOverMedian);
            // Mixed names at most 40 bytes a record; the long ones (40 bytes of
            // code page 932 a name) reported.
            runs.figure("  resident after it, a record", runs.counter(after, "resident_per_record"),
                        names[0] == '0' ? kResidentPerRecord : 0, " B");
        }
        for (int n : kSizes) {
            const std::string refresh = at("Refresh", n);
            if (!runs.has(refresh)) continue;
            std::printf(
                "  Heap of a refresh of %7d: peak %10.0f B, names held %10.0f B, extra at peak "
                "%8.0f B\n",
                n, runs.counter(refresh, "peak_heap"), runs.counter(refresh, "names_heap"),
                runs.counter(refresh, "reader_extra"));
        }
    }
    if (runs.has("RefreshUnclosedQuote")) {
        const auto c = [&runs](const char* name) {
            return runs.counter("RefreshUnclosedQuote", name);
        };
        // The heap counts the names' room, reserved the size of the file.
        std::printf(
            "Heap of a refresh of 1,000 records and a 64 MiB unclosed quote: peak %10.0f B, "
            "names held %10.0f B, reader's extra at peak %10.0f B\n",
            c("peak_heap"), c("names_heap"), c("reader_extra"));
        runs.figure("  its resident memory at the peak above before it, KiB",
                    c("resident_extra") / 1024.0, kUnclosedResident / 1024.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter("Ratios of medians (real time), targets in brackets:", summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
