#include "core/DroppedArchive.h"

#include <string_view>

#include "core/modApi.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace core {
namespace {

// The one ending a dropped archive is known by, letter case included.
constexpr std::string_view kArchiveEnding = ".zip";

}  // namespace

DropOutcome addDroppedArchive(cQVT& qvt, platform::MsgBox& messages,
                              const std::vector<std::string>& files) {
    const std::string path = files.empty() ? std::string() : files.front();
    const std::string name = modApi::FileNameOfPath(path);
    // "backupzip" is no archive, and ".zip" alone would leave no name.
    if (!name.ends_with(kArchiveEnding) || name.size() == kArchiveEnding.size()) {
        return DropOutcome::kIgnored;
    }
    const std::string base = name.substr(0, name.size() - kArchiveEnding.size());
    // A web address, a directory named x.zip, a file gone since the drag began.
    if (platform::files::checkReadable(path) != 0) return DropOutcome::kIgnored;

    // "..zip": a game the launch would refuse to start; said before asking.
    if (const std::string refusal = cQVT::RomNameRefusal(base); !refusal.empty()) {
        messages.show(refusal);
        return DropOutcome::kFailed;
    }
    if (messages.show("リストに追加しますか？", platform::kMsgYesNoStop,
                      "ZIPファイルがドロップされました") != platform::kAnswerYes) {
        return DropOutcome::kDeclined;
    }
    if (const platform::Status added = qvt.AddLineNums(base, "不明", base, "不明"); !added) {
        messages.show(added.error());
        return DropOutcome::kFailed;
    }
    // The game just added is the one the user wants to see.
    qvt.RefreshAddedNums(base, base);
    return DropOutcome::kAdded;
}

}  // namespace core
