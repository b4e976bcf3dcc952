// Changing one record of the catalogue: the edited record in the written form,
// ended as it was, or its bytes removed; every other byte of the file as it
// was. On bytes (changedCatalogue), and on a file under the append lock
// (changeRecord), against another process appending meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CatalogueAppender.h"
#include "formats/CatalogueChange.h"
#include "formats/CatalogueReader.h"
#include "tests/support/CatalogueFiles.h"
#include "tests/support/CatalogueReference.h"
#include "tests/support/TestSupport.h"
#include "text/Text.h"

using formats::catalogue::ChangeOutcome;
using formats::catalogue::Record;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Records = std::vector<Record>;
using text::Encoding;

enum class Form { kCp932, kUtf8, kUtf8Mark, kUtf16Le, kUtf16Be };

// UTF-8 text of a test's source as a file in `form` stores it, without a mark.
std::string stored(std::string_view utf8, Form form) {
    switch (form) {
        case Form::kCp932:
            return testsupport::cp932(utf8);
        case Form::kUtf16Le:
            return text::utf8ToUtf16(utf8, Encoding::kUtf16Le);
        case Form::kUtf16Be:
            return text::utf8ToUtf16(utf8, Encoding::kUtf16Be);
        case Form::kUtf8:
        case Form::kUtf8Mark:
            break;
    }
    return std::string(utf8);
}

std::string markOf(Form form) {
    switch (form) {
        case Form::kUtf8Mark:
            return std::string(text::kUtf8Bom);
        case Form::kUtf16Le:
            return std::string(text::kUtf16LeBom);
        case Form::kUtf16Be:
            return std::string(text::kUtf16BeBom);
        case Form::kCp932:
        case Form::kUtf8:
            break;
    }
    return {};
}

// A stretch of a catalogue as written by hand in a test: a record's bytes and
// the bytes that end it (`ending` set), or bytes between records.
struct Piece {
    const char* bytes;
    const char* ending = nullptr;  // null: not a record
};
Piece between(const char* bytes) { return {bytes, nullptr}; }

struct Catalogue {
    const char* what;
    Form form;
    std::vector<Piece> pieces;
    std::string after = {};  // raw bytes after the text (a UTF-16 file's odd byte)

    // The file, with record `changed` written as `line` (ended as it was) or,
    // for `line` null, removed.
    std::string bytes(int changed = -1, const char* line = nullptr) const {
        std::string out = markOf(form);
        int record = 0;
        for (const Piece& p : pieces) {
            if (p.ending && record++ == changed) {
                if (line) out += stored(std::string(line) + p.ending, form);
                continue;
            }
            out += stored(std::string(p.bytes) + (p.ending ? p.ending : ""), form);
        }
        return out + after;
    }
    int records() const {
        int n = 0;
        for (const Piece& p : pieces) n += p.ending != nullptr;
        return n;
    }
};

const char* const kA = "\"ゲームA\",\"メーカーA\",\"a\",\"RPG\"";
const char* const kB = "\"ゲームB\",\"メーカーB\",\"b\",\"パズル\"";
const char* const kC = "\"ゲームC\",\"メーカーC\",\"c\",\"RPG\"";
// In UTF-16, 」 (U+300D) has the byte of a CR, 本 (U+672C) that of a comma,
// 嬢 (U+5B22) that of a double quote.
const char* const kBracketed = "「ゲーム本」,メーカー嬢,b,パズル";

std::vector<Catalogue> catalogues() {
    return {
        {"the written form, CR LF", Form::kCp932, {{kA, "\r\n"}, {kB, "\r\n"}, {kC, "\r\n"}}},
        {"the written form, LF", Form::kCp932, {{kA, "\n"}, {kB, "\n"}, {kC, "\n"}}},
        {"the written form, CR", Form::kCp932, {{kA, "\r"}, {kB, "\r"}, {kC, "\r"}}},
        {"typed by hand: blanks, unquoted fields, an empty last field",
         Form::kCp932,
         {between("  "),
          {"ゲームA , メーカーA,a,RPG", "\r\n"},
          between("\t"),
          {"\"ゲームB\" , \"メーカーB\" ,b,  パズル  ", "\r\n"},
          {"ゲームC,,c,", "\r\n"}}},
        {"records spread over lines, blank lines between",
         Form::kCp932,
         {{"\"ゲームA\",\"メーカーA\"\r\n\"a\",\"RPG\"", "\r\n"},
          between("\r\n  \r\n"),
          {"\"ゲームB\"\r\n\"メーカーB\"\r\n  \"b\"\r\n\"パズル\"", "\r\n"},
          between("\r\n"),
          {kC, "\r\n"}}},
        {"damaged records before and after: junk after a closing quote, a quote left open",
         Form::kCp932,
         {{"\"ゲームA\"junk,\"メーカーA\",\"a\",\"RPG\" and more", "\r\n"},
          {kB, "\r\n"},
          {"\"ゲームC\",\"メーカーC\",\"c\",\"open, to the end\r\nof the file", ""}}},
        {"two records on a line, the first ended by a comma",
         Form::kCp932,
         {{kA, ","}, {kB, "\r\n"}, {kC, "\r\n"}}},
        {"UTF-8 with its mark", Form::kUtf8Mark, {{kA, "\r\n"}, {kB, "\r\n"}, {kC, "\r\n"}}},
        {"UTF-8 without a mark",
         Form::kUtf8,
         {{kA, "\n"}, {"\"Käse\",\"m\",\"k\",\"g\"", "\n"}, {kC, "\n"}}},
        {"UTF-16 LE, a record spread over lines",
         Form::kUtf16Le,
         {{kA, "\r\n"},
          {"\"ゲーム嬢\",\"メーカー本」\"\r\n\"b\",\"パズル\"", "\r\n"},
          {kC, "\r\n"}}},
        {"UTF-16 BE, LF", Form::kUtf16Be, {{kA, "\n"}, {kBracketed, "\n"}, {kC, "\n"}}},
        {"UTF-16 LE, an odd last byte",
         Form::kUtf16Le,
         {{kA, "\r\n"}, {kB, "\r\n"}, {kC, ""}},
         "\x01"},
        {"a final Ctrl-Z",
         Form::kCp932,
         {{kA, "\r\n"}, {kB, "\r\n"}, {kC, "\r\n"}, between("\x1A")}},
        {"a final Ctrl-Z and a line end",
         Form::kUtf8Mark,
         {{kA, "\r\n"}, {kB, "\r\n"}, {kC, "\r\n"}, between("\x1A\r\n")}},
        {"the last record without a line end",
         Form::kCp932,
         {{kA, "\r\n"}, {kB, "\r\n"}, {kC, ""}}},
        {"no line end, then a Ctrl-Z",
         Form::kCp932,
         {{kA, "\r\n"}, {kB, "\r\n"}, {kC, ""}, between("\x1A")}},
        {"a short last record, its line end kept",
         Form::kCp932,
         {{kA, "\r\n"}, {kB, "\r\n"}, {"\"ゲームC\",\"メーカーC\"", "\r\n\r\n"}}},
    };
}

const Record kNew = {"新しい名前", "新メーカー", "newrom", "パズル"};
const char* const kNewLine = "\"新しい名前\",\"新メーカー\",\"newrom\",\"パズル\"";

// Every catalogue, its first, middle and last record edited and deleted: the
// bytes are the file's with only that record's changed, and the reference
// reader reads the other records as before and the edited one as written.
TEST(CatalogueChange, OneRecordChangesAndEveryOtherByteStays) {
    for (const Catalogue& c : catalogues()) {
        const std::string before = c.bytes();
        const Records old = reference::readCatalogue(before);
        ASSERT_EQ(old.size(), static_cast<std::size_t>(c.records())) << c.what;
        for (const int index : {0, c.records() / 2, c.records() - 1}) {
            for (const bool edit : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + (edit ? ", edit " : ", delete ") +
                             std::to_string(index));
                const platform::Result<std::string> changed = formats::catalogue::changedCatalogue(
                    before, static_cast<std::size_t>(index), edit ? &kNew : nullptr);
                ASSERT_TRUE(changed.ok()) << changed.status().error();
                EXPECT_EQ(*changed, c.bytes(index, edit ? kNewLine : nullptr));
                Records want = old;
                if (edit) {
                    want[static_cast<std::size_t>(index)] = kNew;
                } else {
                    want.erase(want.begin() + index);
                }
                EXPECT_EQ(reference::readCatalogue(*changed), want);
            }
        }
        const platform::Result<std::string> past = formats::catalogue::changedCatalogue(
            before, static_cast<std::size_t>(c.records()), &kNew);
        EXPECT_FALSE(past.ok()) << c.what;
    }
}

// A catalogue of a few thousand records of every shape: a change that starts
// at the marks of a reading of the file changes what one from the top does.
TEST(CatalogueChange, StartingAtTheMarksChangesTheSameRecord) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    std::string bytes;
    const char* const shapes[] = {"\"n%\",\"m\",\"r%\",\"g\"\r\n", "n%, m ,r%,g\n",
                                  "\"n%\",\"m\"\r\n\"r%\",\"g\"\r\n\r\n",
                                  "\"n%\",\"m\",\"r%\",\"g\","};
    for (int i = 0; i < 3000; ++i) {
        std::string record = shapes[i % 4];
        for (std::size_t at; (at = record.find('%')) != std::string::npos;) {
            record.replace(at, 1, std::to_string(i));
        }
        bytes += record;
    }
    for (const std::string& mark : {std::string(), std::string(text::kUtf8Bom)}) {
        SCOPED_TRACE(mark.empty() ? "no mark" : "UTF-8 mark");
        writeFile(path, mark + bytes);
        formats::catalogue::Reader reader(path);
        while (reader.skip()) {
        }
        const formats::catalogue::Marks marks = reader.takeMarks();
        ASSERT_EQ(marks.starts.size(), 2u);
        const std::string whole = readFile(path);
        for (const std::size_t index : {0, 1023, 1024, 1025, 2047, 2048, 2049, 2999, 3000}) {
            for (const Record* replacement : {&kNew, static_cast<const Record*>(nullptr)}) {
                SCOPED_TRACE(index);
                const auto fromTop =
                    formats::catalogue::changedCatalogue(whole, index, replacement);
                const auto fromMarks =
                    formats::catalogue::changedCatalogue(whole, index, replacement, &marks);
                ASSERT_EQ(fromTop.ok(), index < 3000);
                EXPECT_EQ(fromMarks.ok(), fromTop.ok());
                EXPECT_EQ(*fromMarks, *fromTop);
                if (!fromTop.ok()) continue;
                const Records now = reference::readCatalogue(*fromTop);
                ASSERT_EQ(now.size(), replacement ? 3000u : 2999u);
                if (replacement) {
                    EXPECT_EQ(now[index], kNew);
                } else if (index < now.size()) {
                    EXPECT_EQ(now[index][0], "n" + std::to_string(index + 1));
                }
            }
        }
    }
}

// The record refusals are an append's, word for word; a change that would
// make the file read otherwise is refused too. Nothing is given back then.
TEST(CatalogueChange, RefusalsNameWhy) {
    const std::string ascii = "\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n";
    const std::string utf8 = "\"名前\",\"b\",\"c\",\"d\"\r\n";
    // The refusal of a change, checked to hold `why`.
    const auto refusal = [](const std::string& before, std::size_t index, const Record* record,
                            const char* why) {
        const platform::Result<std::string> changed =
            formats::catalogue::changedCatalogue(before, index, record);
        EXPECT_FALSE(changed.ok());
        EXPECT_EQ(*changed, "");
        EXPECT_TRUE(testsupport::has(changed.status().error(), why)) << changed.status().error();
        return changed.status().error();
    };

    // An edit of the second record to one an append refuses.
    const struct {
        std::string before;
        Record record;
        const char* why;
    } records[] = {
        {ascii, {"Say \"hi\"", "m", "r", "g"}, "ゲーム名に二重引用符"},
        {ascii, {"n", "two\r\nlines", "r", "g"}, "メーカーに改行"},
        {utf8 + utf8,
         {"n", "m", "\x83\x81", "g"},
         "ファイル名の文字列が正しい UTF-8 ではありません"},
        {ascii, {"n", "m", "r", "mit ä"}, "ジャンル: 「ä」(U+00E4)"},
        {ascii, {std::string(5000, 'x'), "m", "r", "g"}, "ゲーム名が長すぎます"},
        {testsupport::utf16(utf8 + utf8),
         {"n", testsupport::repeated("あ", 1366), "r", "g"},
         "メーカーが長すぎます"},
        {ascii, {"ﾃｩ", "m", "r", "g"}, "UTF-8 と読み違えられる"},
    };
    for (const auto& c : records) {
        SCOPED_TRACE(c.why);
        const std::string refused = refusal(c.before, 1, &c.record, c.why);
        TempDir dir;
        const std::string path = dir.file("QVT.CSV");
        writeFile(path, c.before);
        const platform::Status appended = formats::catalogue::appendRecord(path, c.record);
        ASSERT_FALSE(appended.ok());
        EXPECT_EQ(refused, appended.error());
    }

    // Changes the rest of the file would not survive, and positions past it.
    const std::string cp932First = testsupport::cp932("\"ゲーム\",\"b\",\"c\",\"d\"\r\n") + utf8;
    const std::string ctrlZ = "\"a\",\"b\",\"c\",d\x1A\r\n\"e\",\"f\",\"g\",\"h\"";
    const Record ascii4 = {"game", "b", "c", "d"};
    const struct {
        const char* what;
        std::string before;
        std::size_t index;
        const Record* record;  // null: a delete
        const char* why;
    } changes[] = {
        {"an edit that leaves a code page 932 file valid UTF-8", cp932First, 0, &ascii4,
         "別の文字コードと読み違えられるため書き換えられません"},
        {"a delete that does", cp932First, 0, nullptr,
         "別の文字コードと読み違えられるため削除できません"},
        {"a delete that leaves a byte-order mark at the start",
         "\"x\",\"y\",\"z\",\"w\"," + std::string(text::kUtf8Bom) + "名前,b,c,d\r\n", 0, nullptr,
         "別の文字コードと読み違えられる"},
        {"a delete that leaves a Ctrl-Z in a field at the end", ctrlZ, 1, nullptr,
         "ほかのゲームの読み方が変わるため削除できません"},
        {"the same after a UTF-8 mark", std::string(text::kUtf8Bom) + ctrlZ, 1, nullptr,
         "ほかのゲームの読み方が変わるため削除できません"},
        {"no such record", ascii, 2, &ascii4, "3 番目のゲームがありません"},
        {"no record to delete", "\r\n\r\n", 0, nullptr, "1 番目のゲームがありません"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        refusal(c.before, c.index, c.record, c.why);
    }
}

// The state of the file as the list saw it, and its marks.
struct Shown {
    platform::files::FileState state;
    formats::catalogue::Marks marks;
};
Shown shownOf(const std::string& path) {
    formats::catalogue::Reader reader(path);
    while (reader.skip()) {
    }
    return {reader.state(), reader.takeMarks()};
}

// On a file: the change is in place of the old file; a version the list does
// not show is not changed; a refusal and a failure leave the file as it was.
TEST(CatalogueChange, TheFileIsChangedOnlyWhenItIsTheVersionShown) {
    const std::string before = testsupport::cp932(std::string(kA) + "\r\n" + kB + "\r\n" + kC);
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");

    writeFile(path, before);
    Shown shown = shownOf(path);
    formats::catalogue::Changed changed =
        formats::catalogue::changeRecord(path, shown.state, 1, &kNew, &shown.marks);
    ASSERT_EQ(changed.outcome, ChangeOutcome::kChanged) << changed.status.error();
    EXPECT_EQ(readFile(path),
              testsupport::cp932(std::string(kA) + "\r\n" + kNewLine + "\r\n" + kC));
    EXPECT_EQ(testsupport::entries(dir.path()), std::vector<std::string>{"QVT.CSV"});
    // A change made against the version before the edit is refused: its row
    // numbers may name other records in the file as it is now.
    const std::string edited = readFile(path);
    changed = formats::catalogue::changeRecord(path, shown.state, 0, nullptr, &shown.marks);
    EXPECT_EQ(changed.outcome, ChangeOutcome::kStale);
    EXPECT_EQ(readFile(path), edited);

    shown = shownOf(path);
    changed = formats::catalogue::changeRecord(path, shown.state, 2, nullptr);
    ASSERT_EQ(changed.outcome, ChangeOutcome::kChanged) << changed.status.error();
    EXPECT_EQ(readFile(path), testsupport::cp932(std::string(kA) + "\r\n" + kNewLine + "\r\n"));

    // Refused: the words for the user, the file as it was.
    shown = shownOf(path);
    const std::string kept = readFile(path);
    const Record quoted = {"a\"b", "", "", ""};
    for (const auto& [index, record] :
         {std::pair<std::size_t, const Record*>{0, &quoted}, {5, &kNew}, {5, nullptr}}) {
        changed = formats::catalogue::changeRecord(path, shown.state, index, record);
        EXPECT_EQ(changed.outcome, ChangeOutcome::kRefused);
        EXPECT_FALSE(changed.status.ok());
        EXPECT_EQ(readFile(path), kept);
    }
    // A missing catalogue shown as missing has no record to change.
    const std::string missing = dir.file("none.CSV");
    changed = formats::catalogue::changeRecord(missing, shownOf(missing).state, 0, nullptr);
    EXPECT_EQ(changed.outcome, ChangeOutcome::kRefused);
    EXPECT_FALSE(testsupport::exists(missing));
    // A catalogue shown, then removed: stale, and not made again.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    changed = formats::catalogue::changeRecord(path, shown.state, 0, nullptr);
    EXPECT_EQ(changed.outcome, ChangeOutcome::kStale);
    EXPECT_FALSE(testsupport::exists(path));
}

// A catalogue that cannot be written or read is refused with the reason and
// kept, for an edit and for a delete alike.
TEST(CatalogueChange, ReadOnlyAndUnreadableCataloguesAreKept) {
    const std::string before = std::string(kA) + "\r\n" + kB + "\r\n";
    const struct {
        const char* what;
        mode_t mode;
        bool unprivileged;  // as a user root's rights do not stand in for
        const char* why;
    } cases[] = {
        {"no write bit, even for root", 0444, false,
         ::geteuid() == 0 ? "読み取り専用" : "許可がありません"},
        {"no write bit", 0444, true, "許可がありません"},
        {"not readable", 0222, true, "今の内容を読み込めません"},
    };
    for (const auto& c : cases) {
        for (const bool edit : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (edit ? ", edit" : ", delete"));
            TempDir dir;
            const std::string path = dir.file("QVT.CSV");
            writeFile(path, before);
            const Shown shown = shownOf(path);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            const auto check = [&] {
                const formats::catalogue::Changed changed =
                    formats::catalogue::changeRecord(path, shown.state, 1, edit ? &kNew : nullptr);
                const std::string& error = changed.status.error();
                const std::string head =
                    edit ? "カタログ「" + path + "」のゲームを書き換えられません（"
                         : "カタログ「" + path + "」からゲームを削除できません（";
                const bool ok = changed.outcome == ChangeOutcome::kFailed &&
                                error.starts_with(head) && testsupport::has(error, c.why);
                if (!ok) ADD_FAILURE() << error;
                return ok;
            };
            EXPECT_TRUE(c.unprivileged ? testsupport::runUnprivileged(check) : check());
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
            EXPECT_EQ(readFile(path), before);
            EXPECT_EQ(testsupport::entries(dir.path()), std::vector<std::string>{"QVT.CSV"});
        }
    }
}

// A catalogue behind a symbolic link is changed where the link points, and
// the link stays a link; a catalogue with a second hard link is changed in
// place, and both names show the change.
TEST(CatalogueChange, ALinkStaysALink) {
    const std::string before = std::string(kA) + "\r\n" + kB + "\r\n";
    const std::string after = std::string(kA) + "\r\n" + kNewLine + "\r\n";
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "hard link" : "symbolic link");
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0755), 0);
        const std::string target = dir.file("shared/QVT.CSV");
        const std::string path = dir.file("QVT.CSV");
        writeFile(target, before);
        if (hardLink) {
            ASSERT_EQ(::link(target.c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink("shared/QVT.CSV", path.c_str()), 0);
        }
        const Shown shown = shownOf(path);
        const formats::catalogue::Changed changed =
            formats::catalogue::changeRecord(path, shown.state, 1, &kNew);
        ASSERT_EQ(changed.outcome, ChangeOutcome::kChanged) << changed.status.error();
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), !hardLink);
        EXPECT_EQ(readFile(target), after);
        EXPECT_EQ(readFile(path), after);
        EXPECT_EQ(testsupport::entries(dir.file("shared")), std::vector<std::string>{"QVT.CSV"});
    }
}

int waitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another launcher appends after the list was filled: the change is not made,
// and the appended record stays.
TEST(CatalogueChange, AnAppendSinceTheListWasFilledMakesItStale) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, std::string(kA) + "\r\n" + kB + "\r\n");
    const Shown shown = shownOf(path);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        _exit(formats::catalogue::appendRecord(path, {"追加", "m", "added", "g"}).ok() ? 0 : 1);
    ASSERT_EQ(waitExit(pid), 0);
    const std::string appended = readFile(path);
    const formats::catalogue::Changed changed =
        formats::catalogue::changeRecord(path, shown.state, 0, &kNew, &shown.marks);
    EXPECT_EQ(changed.outcome, ChangeOutcome::kStale);
    EXPECT_EQ(readFile(path), appended);
    EXPECT_EQ(testsupport::readAll(path).back(), (Record{"追加", "m", "added", "g"}));
}

// One process edits the first record again and again, reading the file's
// state before each try as a refilled list would; another appends meanwhile.
// Every append succeeds (the edits rename a new file over the one it waits
// to lock, and it locks the new one then), every record appended is there
// once, in order, and the first record is the last edit.
TEST(CatalogueChange, EditsAndAppendsAtOnceLoseNothing) {
    TempDir dir;
    const std::string path = dir.file("QVT.CSV");
    writeFile(path, std::string(kA) + "\r\n");
    constexpr int kAppends = 150, kEdits = 150;
    std::fflush(nullptr);
    const pid_t appender = ::fork();
    if (appender == 0) {
        for (int i = 0; i < kAppends; ++i) {
            const std::string n = std::to_string(i);
            const platform::Status s =
                formats::catalogue::appendRecord(path, {"added" + n, "m", "r" + n, "g"});
            if (!s.ok()) {
                std::fprintf(stderr, "append %d: %s\n", i, s.error().c_str());
                _exit(1);
            }
        }
        _exit(0);
    }
    const pid_t editor = ::fork();
    if (editor == 0) {
        int stale = 0;
        for (int i = 0; i < kEdits;) {
            const Shown shown = shownOf(path);
            const Record edit = {"edit" + std::to_string(i), "m", "a", "g"};
            const formats::catalogue::Changed changed =
                formats::catalogue::changeRecord(path, shown.state, 0, &edit, &shown.marks);
            if (changed.outcome == ChangeOutcome::kChanged) {
                ++i;
            } else if (changed.outcome != ChangeOutcome::kStale || ++stale > 100'000) {
                _exit(1);
            }
        }
        _exit(0);
    }
    ASSERT_EQ(waitExit(appender), 0);
    ASSERT_EQ(waitExit(editor), 0);
    const Records all = testsupport::readAll(path);
    ASSERT_EQ(all.size(), 1u + kAppends);
    EXPECT_EQ(all[0], (Record{"edit" + std::to_string(kEdits - 1), "m", "a", "g"}));
    for (int i = 0; i < kAppends; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(all[static_cast<std::size_t>(i) + 1], (Record{"added" + n, "m", "r" + n, "g"}));
    }
}

// A change that does not fit on the disk fails with the system's reason and
// leaves the old file, to the byte, and no temporary.
TEST(CatalogueChange, AFullDiskKeepsTheOldFile) {
    testsupport::TmpfsMount disk{"size=64k"};
    if (!disk.ok()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string path = disk.file("QVT.CSV");
    std::string before;
    for (int i = 0; i < 1500; ++i)
        before += "\"game " + std::to_string(i) + "\",\"m\",\"r\",\"g\"\r\n";
    ASSERT_GT(before.size(), 32'000u);  // the temporary does not fit beside it
    writeFile(path, before);
    for (const bool edit : {true, false}) {
        SCOPED_TRACE(edit ? "edit" : "delete");
        const Shown shown = shownOf(path);
        const formats::catalogue::Changed changed =
            formats::catalogue::changeRecord(path, shown.state, 400, edit ? &kNew : nullptr);
        EXPECT_EQ(changed.outcome, ChangeOutcome::kFailed);
        EXPECT_TRUE(testsupport::has(changed.status.error(), "No space left on device"))
            << changed.status.error();
        EXPECT_TRUE(testsupport::has(changed.status.error(), path)) << changed.status.error();
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(testsupport::entries(disk.path()), std::vector<std::string>{"QVT.CSV"});
    }
}

}  // namespace
