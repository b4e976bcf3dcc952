#include "core/CatalogueRead.h"

#include <cstdint>
#include <future>
#include <memory>
#include <utility>

#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/UserDirs.h"

namespace core {

namespace {

// Whether the kept game is on the row it was on in the version `read` read:
// then that row, with its record, is the one the kept game's ranks choose
// (rank 0, the best). Found from the marks of that reading.
bool foundOnItsRow(const std::string& csv, const KeptGame& kept, CatalogueRead& read) {
    if (kept.oldRow < 0 || static_cast<std::size_t>(kept.oldRow) >= read.names.size()) {
        return false;
    }
    formats::catalogue::Reader reader(csv, read.marks);
    if (reader.state() != read.state) return false;
    const auto before = static_cast<std::size_t>(kept.oldRow);
    formats::catalogue::Record record;
    if (reader.skipRecords(before) != before || !reader.next(record)) return false;
    if (kept.rank(kept.oldRow, record[formats::catalogue::kRom],
                  record[formats::catalogue::kName]) != 0) {
        return false;
    }
    read.foundRow = kept.oldRow;
    read.found = std::move(record);
    return true;
}

}  // namespace

CatalogueRead readCatalogue(const std::string& csv, const std::optional<KeptGame>& kept,
                            const std::atomic<bool>* pagesAheadFrom) {
    // A game kept on a row it still has, nearly every refresh: a plain reading
    // and a look at that row, rather than comparing every record's ROM name.
    if (kept && kept->oldRow >= 0 && !kept->last) {
        CatalogueRead read = readCatalogue(csv, std::nullopt, pagesAheadFrom);
        if (foundOnItsRow(csv, *kept, read)) return read;
    }
    CatalogueRead read;
    formats::catalogue::Reader reader(csv);
    // Room at once for the most the names can take: a million names then
    // never copy as they grow; what they do not reach is touched at most a
    // few MiB past their end, and is given back below.
    reader.reserveStored(read.names);
    // The names' fresh pages, made on a thread beside this one as they fill;
    // it ends before the unused room is given back.
    std::optional<platform::PagesAhead> pages;
    const auto filled = [&read, &pages, pagesAheadFrom] {
        const std::size_t endsWritten = read.names.size() * sizeof(std::uint32_t);
        if (pages) {
            pages->written(read.names.bytes(), endsWritten);
        } else if (!pagesAheadFrom || pagesAheadFrom->load(std::memory_order_relaxed)) {
            pages.emplace(platform::PagesAhead::Block{read.names.data(), read.names.capacity(),
                                                      read.names.bytes()},
                          platform::PagesAhead::Block{read.names.endsBlock(),
                                                      read.names.endsCapacity(), endsWritten});
        }
    };
    filled();
    if (!kept) {
        while (reader.readStored(read.names, 4096) != 0) filled();
    } else {
        reader.findRom(kept->rom);
        int foundRank = 4;
        formats::catalogue::Record record;
        std::string name;
        int count = 0;  // the records read so far
        while (const std::size_t n = reader.readStored(read.names, record, 4096)) {
            filled();
            count += static_cast<int>(n);
            if (!reader.found()) continue;
            const int row = count - 1;
            text::StoredNames::decode(read.names.back(), reader.storedEncoding(), name);
            const int rank = kept->rank(row, record[formats::catalogue::kRom], name);
            if (rank > foundRank || (rank == foundRank && !kept->last)) continue;
            read.foundRow = row;
            foundRank = rank;
            read.found = record;
            read.found[formats::catalogue::kName] = name;
        }
    }
    pages.reset();
    read.names.shrinkToFit();  // the list keeps it until the next refresh
    read.encoding = reader.storedEncoding();
    read.state = reader.state();
    read.marks = reader.takeMarks();
    return read;
}

CatalogueReadAhead::CatalogueReadAhead(std::string csv, std::optional<KeptGame> kept)
    : m_csv(std::move(csv)), m_kept(std::move(kept)) {
    // The thread reads copies of the two: it shares nothing with the window
    // that starts meanwhile.
    auto reading = std::make_shared<std::packaged_task<CatalogueRead()>>(
        [csv = m_csv, kept = m_kept, waited = &m_waited] {
            return readCatalogue(csv, kept, waited);
        });
    m_reading = reading->get_future();
    // Beside the toolkit's start, not behind it on the same processor.
    m_thread = platform::BesideThread([reading] { (*reading)(); });
}

CatalogueReadAhead CatalogueReadAhead::ofLauncherDirectory() {
    const std::string dir = platform::currentDirBytes();
    std::optional<KeptGame> kept;
    if (const auto game = formats::readLastGame(platform::stateDir(), dir)) {
        kept = KeptGame{game->rom, game->name, game->row};
    }
    return {platform::joinPath(dir, "QVT.CSV"), std::move(kept)};
}

void CatalogueReadAhead::wait() const {
    if (!m_reading.valid()) return;
    m_waited.store(true, std::memory_order_relaxed);
    m_reading.wait();
}

std::optional<CatalogueRead> CatalogueReadAhead::take(const std::string& csv,
                                                      const std::optional<KeptGame>& kept) {
    if (!m_reading.valid()) return std::nullopt;
    m_waited.store(true, std::memory_order_relaxed);
    CatalogueRead read = m_reading.get();
    if (csv != m_csv || kept != m_kept) return std::nullopt;
    // Changed since: the list shows the file as it is now.
    if (platform::files::InputFile(csv).state() != read.state) return std::nullopt;
    return read;
}

}  // namespace core
