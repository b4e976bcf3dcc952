// The game list in the real main window (offscreen platform) against the core
// driving the fake controls, same catalogue, same run, up to a million games:
//  - Fill: RefreshNums into the empty Qt list until the list has painted;
//  - FillWhole: the same until the last row is placed too;
//  - Refill: the same into the list already filled;
//  - Select: the last record chosen in the list until its picture has painted
//    (captions, a real BMP through the Qt loader);
//  - TypeAheadSearch: the search one typed key makes when no name matches,
//    the whole list from the top (the slowest a key can be);
//  - TypeAheadKey: a key typed after a pause, which finds the last game's
//    name, until its picture has painted;
//  - FindSearch: the find box's search for a text that no name holds (every
//    name read for a start, then for the text further in);
//  - FindKey: the last key of that text typed into the find box (an input
//    method's commit), until the box has painted;
// and their baselines CoreRefresh and CoreSelect (the fake list and
// controls) and ReadFloor (the file read into memory, lines counted).
// Run in a Release build:
//   ./build-release/bench/bench_list
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchCatalogues.h"
#include "bench/RatioReporter.h"
#include "core/cQVT.h"
#include "platform/qt/NameListModel.h"
#include "platform/qt/QtPicture.h"
#include "tests/support/Fakes.h"
#include "text/NameFind.h"
#include "ui/frmQVT.h"

namespace {

using bench::Catalogues;
using bench::Names;

constexpr int kSizes[] = {10'000, 100'000, 1'000'000};

Names namesOf(const benchmark::State& state) {
    return state.range(1) != 0 ? Names::kLong : Names::kMixed;
}

// Notes that a widget painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Runs the event loop until `watch` saw a paint; the pass that painted also
// flushed the window.
void untilPainted(PaintWatch& watch) {
    watch.painted = false;
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents);
}

// The main window on a catalogue directory: settings naming the picture
// directory, and the catalogue.
class Window {
public:
    Window(int records, Names names) {
        m_dir =
            Catalogues::get().dir() + "/list-" + bench::namesLabel(names) + std::to_string(records);
        std::filesystem::create_directories(m_dir);
        Catalogues::get().writeSettings(m_dir + "/QVT.ini");
        std::filesystem::copy_file(Catalogues::get().path(records, names), m_dir + "/QVT.CSV",
                                   std::filesystem::copy_options::overwrite_existing);
        QDir::setCurrent(QString::fromStdString(m_dir));
        // No game remembered from an earlier window: every run starts alike,
        // and the user's own state is left alone.
        std::filesystem::remove_all(m_dir + "/state");
        ::setenv("XDG_STATE_HOME", (m_dir + "/state").c_str(), 1);
        window = std::make_unique<frmQVT>(services());
        window->start();
        view = window->findChild<QAbstractItemView*>(QStringLiteral("List1"));
        image = window->findChild<QWidget*>(QStringLiteral("Image1"));
        if (!view || !image || !window->isVisible()) std::abort();
        listPaint = std::make_unique<PaintWatch>(view->viewport());
        imagePaint = std::make_unique<PaintWatch>(image);
        untilPainted(*listPaint);
    }

    int rows() const { return view->model()->rowCount(); }

    std::unique_ptr<frmQVT> window;
    QAbstractItemView* view = nullptr;
    QWidget* image = nullptr;
    std::unique_ptr<PaintWatch> listPaint, imagePaint;

private:
    platform::Services services() {
        return {m_pictures,     m_fake.processes, m_fake.messages,
                m_fake.folders, m_fake.fileOps,   m_fake.registry};
    }
    std::string m_dir;
    platform::qt::QtPictureLoader m_pictures;
    fakes::FakeServices m_fake;
};

void Fill(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    std::chrono::steady_clock::duration refreshed{}, painted{};
    int fills = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.window->List1().replaceItems(nullptr);  // empty and painted so, untimed
        untilPainted(*w.listPaint);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        w.window->core().RefreshNums();
        const auto filled = std::chrono::steady_clock::now();
        untilPainted(*w.listPaint);
        refreshed += filled - begin;
        painted += std::chrono::steady_clock::now() - filled;
        ++fills;
    }
    if (w.rows() != records) std::abort();
    // Where the time goes: the refresh in the window, and its paint after.
    state.counters["refresh_us"] =
        std::chrono::duration<double, std::micro>(refreshed).count() / fills;
    state.counters["paint_us"] = std::chrono::duration<double, std::micro>(painted).count() / fills;
}

// As Fill, and on until the last row is laid out too (the list lays out in
// slices between paints): the whole of the list's work.
void FillWhole(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        w.window->List1().replaceItems(nullptr);
        untilPainted(*w.listPaint);
        state.ResumeTiming();
        w.window->core().RefreshNums();
        untilPainted(*w.listPaint);
        const QModelIndex last = w.view->model()->index(records - 1, 0);
        while (!w.view->visualRect(last).isValid()) {
            QApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    if (w.rows() != records) std::abort();
}

void Refill(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    for (auto _ : state) {
        w.window->core().RefreshNums();
        untilPainted(*w.listPaint);
    }
    if (w.rows() != records) std::abort();
}

void Select(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    QItemSelectionModel* selection = w.view->selectionModel();
    const QModelIndex first = w.view->model()->index(0, 0);
    const QModelIndex last = w.view->model()->index(records - 1, 0);
    for (auto _ : state) {
        state.PauseTiming();
        // The first game has no picture: the last one's then changes the image.
        selection->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        untilPainted(*w.imagePaint);
        state.ResumeTiming();
        selection->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
        untilPainted(*w.imagePaint);
    }
    if (w.window->core().GameFile != bench::romName(records - 1)) std::abort();
}

// No name starts with it (ン starts no name of the mixed catalogue, one in 56
// of the long), so the search goes through every name, with wrapping.
const QString kNoMatch = QStringLiteral("ﾝﾝﾝﾝﾝ");

void TypeAheadSearch(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    QAbstractItemModel* model = w.view->model();
    const QModelIndex first = model->index(0, 0);
    for (auto _ : state) {
        const QModelIndexList found =
            model->match(first, Qt::DisplayRole, kNoMatch, 1, Qt::MatchStartsWith | Qt::MatchWrap);
        if (!found.isEmpty()) std::abort();
    }
}

void TypeAheadKey(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const Names names = namesOf(state);
    Window w(records, names);
    const QString typed = QString::fromStdString(bench::lastName(records, names));
    QItemSelectionModel* selection = w.view->selectionModel();
    const QModelIndex first = w.view->model()->index(0, 0);
    // The row the view's search finds: the first after row 0 with that name.
    const QModelIndexList found =
        w.view->model()->match(w.view->model()->index(1, 0), Qt::DisplayRole, typed, 1,
                               Qt::MatchStartsWith | Qt::MatchWrap);
    // The last names are unique ("Star Runner 999999", or 10 to 30 random kanji).
    if (found.isEmpty() || found.first().row() != records - 1) std::abort();
    const int row = found.first().row();
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(0);  // every key a new search
    for (auto _ : state) {
        state.PauseTiming();
        selection->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        untilPainted(*w.imagePaint);
        ::usleep(2'000);  // the pause that makes the key a new search
        state.ResumeTiming();
        w.view->keyboardSearch(typed);
        untilPainted(*w.imagePaint);
    }
    QApplication::setKeyboardInputInterval(interval);
    if (w.window->List1().listIndex() != row) std::abort();
    state.counters["row"] = row;
}

// No name holds it. 忍者 is a word of the mixed catalogue, in about one name
// in ten, and 忍 and 者 are characters of the long one: where the two stand
// together the rest of the text is compared.
const char kNowhere[] = "忍者ハヤテ";

void FindSearch(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    const text::ListNames& names =
        static_cast<const platform::qt::NameListModel*>(w.view->model())->names();
    for (auto _ : state) {
        if (text::findFirst(names, kNowhere)) std::abort();
    }
}

void FindKey(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Window w(records, namesOf(state));
    auto* open = w.window->findChild<QAction*>(QStringLiteral("FindOpen"));
    auto* edit = w.window->findChild<QLineEdit*>(QStringLiteral("FindText"));
    if (!open || !edit) std::abort();
    open->trigger();
    PaintWatch painted(edit);
    const QString typed = QString::fromUtf8(kNowhere);
    const QString before = typed.left(typed.size() - 1);
    const QString last = typed.right(1);
    for (auto _ : state) {
        state.PauseTiming();
        edit->setText(before);
        untilPainted(painted);
        state.ResumeTiming();
        QInputMethodEvent commit;
        commit.setCommitString(last);
        QApplication::sendEvent(edit, &commit);
        untilPainted(painted);
    }
    if (edit->text() != typed || w.window->List1().listIndex() != -1) std::abort();
}

void ReadFloor(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const std::string path = Catalogues::get().path(records, namesOf(state));
    for (auto _ : state) bench::readFloor(path, records);
}

void CoreRefresh(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    fakes::FakeListBox list;
    core::GameList shared(list);
    fakes::FakeServices services;
    cQVT qvt(services.view(), shared);
    qvt.qvtCsv = Catalogues::get().path(records, namesOf(state));
    for (auto _ : state) {
        qvt.RefreshNums();
        benchmark::DoNotOptimize(list.names.size());
    }
    if (list.names.size() != static_cast<std::size_t>(records)) std::abort();
}

void CoreSelect(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    fakes::MainControls controls;
    fakes::FakeServices services;
    cQVT qvt(services.view(), controls.bind());
    qvt.qvtCsv = Catalogues::get().path(records, namesOf(state));
    // A selection reads the picture directory from the settings file.
    qvt.IniFile = Catalogues::get().settingsFile();
    qvt.RefreshNums();
    controls.list.index = records - 1;
    for (auto _ : state) {
        if (!qvt.BmpLoadNums().ok()) std::abort();
        services.pictures.loaded.clear();
    }
    if (qvt.GameFile != bench::romName(records - 1) || !controls.image.picture) std::abort();
}

void sized(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "long"});
    for (int names : {0, 1}) {
        for (int n : kSizes) b->Args({n, names});
    }
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(ReadFloor)->Apply(sized);
BENCHMARK(CoreRefresh)->Apply(sized);
BENCHMARK(Fill)->Apply(sized);
BENCHMARK(FillWhole)->Apply(sized);
BENCHMARK(Refill)->Apply(sized);
BENCHMARK(CoreSelect)->Apply(sized);
// With the window's paint of a selection where the core's part is least: the
// last of 100 records, which has a picture, so that the list scrolls to it and
// paints its rows, and the captions and picture paint, as at any size. Run
// just before the others of its names, so that what the machine does over a
// run of several minutes does not come between the two sides of their ratio.
BENCHMARK(Select)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "long"});
    for (int names : {0, 1}) {
        b->Args({100, names});
        for (int n : kSizes) b->Args({n, names});
    }
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
});
BENCHMARK(TypeAheadSearch)->Apply(sized);
BENCHMARK(TypeAheadKey)->Apply(sized);
BENCHMARK(FindSearch)->Apply(sized);
BENCHMARK(FindKey)->Apply(sized);

// The targets, each in one place.
// What of a fill grows with the list grows at most this much faster than the
// core's refresh: the core's refresh runs back to back with the file and the
// names in the cache, where the window's paint between fills empties it.
constexpr double kFillGrowth = 1.5;
constexpr double kRefillOverCore = 2.0;  // at 100,000
// The selection of the last of 100,000 against the window's paint of the same
// kind of selection, the last of 100 records: what the core's part adds.
constexpr double kSelectOverPaint = 1.1;
constexpr double kSelectOverFloor1M = 1.5;
constexpr double kKeyMs1M = 16.0;  // a frame at 60 Hz

// The Qt list against the core with the fake controls, against the window's
// own paint and against the read floor, targets in brackets.
void summary(bench::RatioReporter& runs) {
    for (const char* names : {"0", "1"}) {
        std::printf("%s names:\n", names[0] == '1' ? "Long (10 to 30 characters)" : "Mixed");
        const auto at = [names](const char* what, int n) {
            return std::string(what) + "/n:" + std::to_string(n) + "/long:" + names;
        };
        for (int n : kSizes) {
            const std::string args = "n:" + std::to_string(n) + "/long:" + names;
            runs.ratio("Fill/" + args, "CoreRefresh/" + args);
            if (runs.has("Fill/" + args)) {
                std::printf("    of which the refresh in the window %.0f us, its paint %.0f us\n",
                            runs.counter("Fill/" + args, "refresh_us"),
                            runs.counter("Fill/" + args, "paint_us"));
            }
            runs.ratio("FillWhole/" + args, "CoreRefresh/" + args);
            runs.ratio("Refill/" + args, "CoreRefresh/" + args, n == 100'000 ? kRefillOverCore : 0);
            runs.ratio("Select/" + args, "CoreSelect/" + args);
            runs.ratio("Select/" + args, at("Select", 100), n == 100'000 ? kSelectOverPaint : 0);
            runs.ratio("Select/" + args, "ReadFloor/" + args,
                       n == 1'000'000 ? kSelectOverFloor1M : 0);
            for (const char* key :
                 {"TypeAheadSearch/", "TypeAheadKey/", "FindSearch/", "FindKey/"}) {
                if (!runs.has(key + args)) continue;
                // Microseconds, against a frame at 60 Hz.
                runs.figure(key + args, runs.time(key + args) / 1000.0,
                            n == 1'000'000 ? kKeyMs1M : 0, " ms");
            }
        }
        const std::string fills[] = {at("Fill", 10'000), at("Fill", 100'000),
                                     at("CoreRefresh", 10'000), at("CoreRefresh", 100'000)};
        if (std::all_of(std::begin(fills), std::end(fills),
                        [&runs](const std::string& r) { return runs.has(r); })) {
            runs.figure("Fill 10,000 to 100,000 / CoreRefresh 10,000 to 100,000",
                        (runs.time(fills[1]) - runs.time(fills[0])) /
                            (runs.time(fills[3]) - runs.time(fills[2])),
                        kFillGrowth);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need a platform; the offscreen one unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter("Ratios of medians (real time), targets in brackets:", summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
