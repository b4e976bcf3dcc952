// Editing one game of a catalogue of 1,000,000 (changeRecord on a real file:
// the whole file read under the lock, the record found from the list's
// marks, the new file written beside it, flushed and renamed) against the
// cost of merely reading the same file, measured in the same run. Run in a
// Release build:
//   ./build-release/bench/bench_change
// The flush goes to the disk under the temporary directory, so the figure
// depends on it; the ratios at the end say how far an edit is from a read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchCatalogues.h"
#include "bench/RatioReporter.h"
#include "formats/CatalogueChange.h"
#include "formats/CatalogueReader.h"
#include "platform/Files.h"

namespace {

constexpr int kRecords = 1'000'000;

using bench::Catalogues;
using formats::catalogue::Record;

// Two edits of the same length in code page 932, so that the marks of the
// file's reading hold after either: a list refilled after an edit would have
// taken them anew, which is the refresh's cost, not the edit's.
const Record kEdits[2] = {{"編集したゲーム１", "北斗工房", "edited1", "パズル"},
                          {"編集したゲーム２", "東和電子", "edited2", "パズル"}};

// A copy of the catalogue to edit, its record `index` once edited already, and
// what the list would hold of that version: its state and its marks.
struct Edited {
    std::string path;
    platform::files::FileState state;
    formats::catalogue::Marks marks;
};
Edited editedCopy(std::size_t index) {
    Edited e;
    e.path = Catalogues::get().dir() + "/change.csv";
    std::filesystem::copy_file(Catalogues::get().path(kRecords, bench::Names::kMixed), e.path,
                               std::filesystem::copy_options::overwrite_existing);
    for (int pass = 0; pass < 2; ++pass) {
        formats::catalogue::Reader reader(e.path);
        while (reader.skip()) {
        }
        e.state = reader.state();
        e.marks = reader.takeMarks();
        if (pass == 1) break;
        if (formats::catalogue::changeRecord(e.path, e.state, index, &kEdits[1]).outcome !=
            formats::catalogue::ChangeOutcome::kChanged) {
            std::abort();
        }
    }
    return e;
}

// The least any reader must do with the file: read it whole, lines counted.
void ReadFloor(benchmark::State& state) {
    const Edited e = editedCopy(kRecords / 2);
    for (auto _ : state) bench::readFloor(e.path, kRecords);
}

// One edit of record `index`, from the marks or (`fromTop`) without them.
void edit(benchmark::State& state, std::size_t index, bool fromTop) {
    Edited e = editedCopy(index);
    int n = 0;
    for (auto _ : state) {
        const formats::catalogue::Changed changed = formats::catalogue::changeRecord(
            e.path, e.state, index, &kEdits[n % 2], fromTop ? nullptr : &e.marks);
        if (changed.outcome != formats::catalogue::ChangeOutcome::kChanged) std::abort();
        ++n;
        state.PauseTiming();
        // The version the list would show now; the edit kept every offset.
        e.state = platform::files::InputFile(e.path).state();
        e.marks.state = e.state;
        state.ResumeTiming();
    }
    // The edited file still reads as a million records.
    bench::readFloor(e.path, kRecords);
}

void EditMiddle(benchmark::State& state) { edit(state, kRecords / 2, false); }
void EditLast(benchmark::State& state) { edit(state, kRecords - 1, false); }
void EditMiddleFromTheTop(benchmark::State& state) { edit(state, kRecords / 2, true); }

// Medians of five: other work on the machine moves single runs by a tenth.
void repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
}

BENCHMARK(ReadFloor)->Apply(repeated);
BENCHMARK(EditMiddle)->Apply(repeated);
BENCHMARK(EditLast)->Apply(repeated);
BENCHMARK(EditMiddleFromTheTop)->Apply(repeated);

void summary(bench::RatioReporter& runs) {
    runs.ratio("EditMiddle", "ReadFloor");
    runs.ratio("EditLast", "ReadFloor");
    runs.ratio("EditMiddleFromTheTop", "ReadFloor");
    runs.ratio("EditMiddleFromTheTop", "EditMiddle");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter(
        "Ratios of medians (real time) for a catalogue of 1,000,000 games:", summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
