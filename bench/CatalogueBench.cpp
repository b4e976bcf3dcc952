// Catalogue reading, selection and appending against the cost of merely
// reading the file, measured in the same run. Run in a Release build:
//   ./build-release/bench/bench_catalogue
// The summary at the end gives the ratios and the heap figures of a refresh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/Catalogue.h"
#include "core/cQVT.h"
#include "platform/Cp932.h"
#include "tests/Fakes.h"

// ---- Heap accounting: every operator new of the program, in usable bytes.
namespace {

// Counted only while gCounting is set, around the one refresh whose heap is
// measured, so the timed loops run without the bookkeeping. Relaxed loads and
// stores rather than fetch_add: the benchmarks run on one thread.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    if (!gCounting.load(std::memory_order_relaxed)) return p;
    const std::size_t live = gLive.load(std::memory_order_relaxed) + malloc_usable_size(p);
    gLive.store(live, std::memory_order_relaxed);
    if (live > gPeak.load(std::memory_order_relaxed)) gPeak.store(live, std::memory_order_relaxed);
    return p;
}

void uncounted(void* p) noexcept {
    if (!p) return;
    if (gCounting.load(std::memory_order_relaxed)) {
        gLive.store(gLive.load(std::memory_order_relaxed) - malloc_usable_size(p),
                    std::memory_order_relaxed);
    }
    std::free(p);
}

void* alignedAlloc(std::size_t n, std::align_val_t a) {
    const auto align = static_cast<std::size_t>(a);
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}

}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(alignedAlloc(n, a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(alignedAlloc(n, a)); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

constexpr int kSizes[] = {1'000, 10'000, 100'000};

std::string romName(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "game%06d", i);
    return buf;
}

std::string encoded(const std::string& utf8) {
    std::string out;
    if (!platform::cp932::encode(utf8, out).ok()) std::abort();
    return out;
}

// The catalogues, written once per run in a temporary directory that goes with
// the process.
class Catalogues {
public:
    static Catalogues& get() {
        static Catalogues c;
        return c;
    }
    std::string path(int records) const {
        return m_dir + "/cat" + std::to_string(records) + ".csv";
    }
    std::string bmpDir() const { return m_dir + "/bmp"; }
    const std::string& dir() const { return m_dir; }

    ~Catalogues() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    Catalogues() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvix-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_dir = pattern;
        std::filesystem::create_directory(bmpDir());
        for (int n : kSizes) {
            write(n);
            // The last game has a picture, so selecting it takes the whole path.
            std::FILE* f = std::fopen((bmpDir() + "/" + romName(n - 1) + ".bmp").c_str(), "wb");
            if (!f) std::abort();
            std::fclose(f);
        }
    }

    // Japanese names (kana, kanji, some with 0x5C trail bytes) and one in eight
    // ASCII, in the form appendRecord writes.
    void write(int records) const {
        static const char* const kWords[] = {
            "魔界",   "伝説",       "戦士",     "大戦略", "物語",   "ソウル", "表",
            "能力",   "迷宮",       "騎士",     "将棋",   "麻雀",   "囲碁",   "星空",
            "海底",   "忍者",       "探偵",     "レース", "パズル", "の",     "シューティング",
            "ゾーン", "ファイター", "クエスト", "ｽｰﾊﾟｰ",  "２",     "Ⅱ",      "外伝"};
        static const char* const kMakers[] = {"第一ソフト", "東和電子", "北斗工房",
                                              "Blue Bit",   "表計算舎", "ソニック企画"};
        static const char* const kGenres[] = {"アクション", "シューティング", "パズル",
                                              "RPG",        "テーブル",       "スポーツ"};
        std::mt19937 random(932);
        std::string bytes;
        for (int i = 0; i < records; ++i) {
            std::string name;
            if (i % 8 == 7) {
                name = "Star Runner " + std::to_string(i);
            } else {
                const int words = 2 + static_cast<int>(random() % 3);
                for (int w = 0; w < words; ++w) name += kWords[random() % std::size(kWords)];
            }
            bytes += '"' + encoded(name) + "\",\"" +
                     encoded(kMakers[random() % std::size(kMakers)]) + "\",\"" + romName(i) +
                     "\",\"" + encoded(kGenres[random() % std::size(kGenres)]) + "\"\r\n";
        }
        std::FILE* f = std::fopen(path(records).c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
        std::fclose(f);
    }

    std::string m_dir;
};

// The least any reader must do: the whole file into memory, lines counted.
void Baseline(benchmark::State& state) {
    const std::string path = Catalogues::get().path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
        std::string data;
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n <= 0) std::abort();
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        std::size_t lines = 0;
        const char* const last = data.data() + data.size();
        for (const char* p = data.data(); p < last; ++p, ++lines) {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
            if (!p) break;
        }
        if (lines != static_cast<std::size_t>(state.range(0))) std::abort();
    }
}

// Heap of one refresh of `path` into an empty list that already has room for
// `records` entries: what is left afterwards is the names; anything above it
// at the peak is the reader's.
void countRefreshHeap(benchmark::State& state, const std::string& path, int records) {
    fakes::FakeListBox list;
    list.items.reserve(static_cast<std::size_t>(records));
    fakes::Services services;
    cQVT qvt(services.view());
    qvt.BindList(list);
    qvt.qvtCsv = path;
    qvt.RefreshNums();  // once uncounted: the list's first fill registers it
    list.items.clear();
    // Live bytes count from zero here; frees of older blocks (none happen
    // during a refresh into an empty list) would only lower the figures.
    gLive.store(0);
    gPeak.store(0);
    gCounting.store(true);
    qvt.RefreshNums();
    gCounting.store(false);
    const std::size_t peak = gPeak.load();
    const std::size_t held = gLive.load();
    std::size_t nameBytes = 0;
    for (const auto& name : list.items) nameBytes += name.size();
    if (list.items.size() != static_cast<std::size_t>(records)) std::abort();
    state.counters["peak_heap"] = static_cast<double>(peak);
    state.counters["names_heap"] = static_cast<double>(held);
    state.counters["names_utf8"] = static_cast<double>(nameBytes);
    state.counters["reader_extra"] = static_cast<double>(peak - held);
}

// A damaged catalogue: 1,000 records, then a quote that never closes and runs
// for 64 MiB of text with commas and line ends. The list gets 1,001 items, the
// last of them cut at the field cap, and the heap stays the names plus the
// reader's fixed buffer.
void RefreshUnclosedQuote(benchmark::State& state) {
    const std::string path = Catalogues::get().dir() + "/unclosed.csv";
    if (!std::filesystem::exists(path)) {
        std::filesystem::copy_file(Catalogues::get().path(1'000), path);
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
}

void Refresh(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = Catalogues::get().path(records);
    countRefreshHeap(state, path, records);
    fakes::FakeListBox list;
    fakes::Services services;
    cQVT qvt(services.view());
    qvt.BindList(list);
    qvt.qvtCsv = path;
    for (auto _ : state) {
        qvt.RefreshNums();
        benchmark::DoNotOptimize(list.items.data());
    }
    if (list.items.size() != static_cast<std::size_t>(records)) std::abort();
}

// The refresh without the list: reading and decoding the names only.
void ReadNames(benchmark::State& state) {
    const std::string path = Catalogues::get().path(static_cast<int>(state.range(0)));
    catalogue::Record record;
    for (auto _ : state) {
        catalogue::Reader reader(path);
        while (reader.next(record, 1u << catalogue::kName)) {
            benchmark::DoNotOptimize(record[catalogue::kName].data());
        }
    }
}

void SelectLast(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    fakes::MainControls controls;
    fakes::Services services;
    cQVT qvt(services.view());
    qvt.qvtCsv = Catalogues::get().path(records);
    qvt.qvtBMPDir = Catalogues::get().bmpDir();
    controls.bind(qvt);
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
    std::filesystem::copy_file(Catalogues::get().path(100'000), copy,
                               std::filesystem::copy_options::overwrite_existing);
    const auto size = static_cast<off_t>(std::filesystem::file_size(copy));
    fakes::Services services;
    cQVT qvt(services.view());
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
void sized(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
    repeated(b);
}

BENCHMARK(Baseline)->Apply(sized);
BENCHMARK(Refresh)->Apply(sized);
BENCHMARK(ReadNames)->Apply(sized);
BENCHMARK(SelectLast)->Apply(sized);
BENCHMARK(AddLine)->Apply(repeated)->UseRealTime();
BENCHMARK(RefreshUnclosedQuote)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints the runs as usual, then the ratios the targets are stated in.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const auto& n = run.run_name;
            const std::string key = n.function_name + (n.args.empty() ? "" : "/" + n.args);
            m_time[key] = run.GetAdjustedRealTime();
            m_counters[key] = run.counters;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios of medians (real time), targets in brackets:\n");
        ratio("Refresh/100000", "Baseline/100000", 3.0);
        ratio("SelectLast/100000", "Baseline/100000", 3.0);
        ratio("Refresh/100000", "Refresh/10000", 12.0);
        ratio("SelectLast/100000", "SelectLast/10000", 12.0);
        ratio("ReadNames/100000", "Baseline/100000", 0.0);
        ratio("Baseline/100000", "Baseline/10000", 0.0);
        for (int n : kSizes) {
            const auto it = m_counters.find("Refresh/" + std::to_string(n));
            if (it == m_counters.end()) continue;
            auto c = it->second;
            std::printf(
                "Heap of a refresh of %6d: peak %10.0f B, names held %10.0f B (%9.0f B of UTF-8),"
                " reader's extra at peak %6.0f B [<= 65536 + small]\n",
                n, c["peak_heap"].value, c["names_heap"].value, c["names_utf8"].value,
                c["reader_extra"].value);
        }
        if (const auto it = m_counters.find("RefreshUnclosedQuote"); it != m_counters.end()) {
            auto c = it->second;
            std::printf(
                "Heap of a refresh of 1,000 records and a 64 MiB unclosed quote: peak %10.0f B, "
                "names held %10.0f B, reader's extra at peak %6.0f B [<= 65536 + 4096 + small]\n",
                c["peak_heap"].value, c["names_heap"].value, c["reader_extra"].value);
        }
    }

private:
    void ratio(const std::string& a, const std::string& b, double target) {
        if (!m_time.count(a) || !m_time.count(b)) return;
        const double r = m_time[a] / m_time[b];
        if (target > 0) {
            std::printf("  %-18s / %-17s = %6.2f  [<= %.0f] %s\n", a.c_str(), b.c_str(), r, target,
                        r <= target ? "met" : "MISSED");
        } else {
            std::printf("  %-18s / %-17s = %6.2f\n", a.c_str(), b.c_str(), r);
        }
    }

    std::map<std::string, double> m_time;
    std::map<std::string, benchmark::UserCounters> m_counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
