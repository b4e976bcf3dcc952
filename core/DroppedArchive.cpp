#include "core/DroppedArchive.h"

#include <optional>

#include "core/modApi.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace core {
namespace {

// `name` without its last `count` characters (UTF-8 code points); nothing when
// it has no more than that.
std::optional<std::string> withoutLastCharacters(const std::string& name, int count) {
    std::size_t end = name.size();
    for (int i = 0; i < count; ++i) {
        if (end == 0) return std::nullopt;
        do {
            --end;
        } while (end > 0 && text::isUtf8Continuation(static_cast<unsigned char>(name[end])));
    }
    if (end == 0) return std::nullopt;
    return name.substr(0, end);
}

}  // namespace

DropOutcome addDroppedArchive(cQVT& qvt, platform::MsgBox& messages,
                              const std::vector<std::string>& files) {
    const std::string path = files.empty() ? std::string() : files.front();
    if (!path.ends_with("zip")) return DropOutcome::kIgnored;
    // "zip" or "xzip" alone would leave no name.
    const auto base = withoutLastCharacters(modApi::FileNameOfPath(path), 4);
    if (!base) return DropOutcome::kIgnored;
    // A web address, a directory named x.zip, a file gone since the drag began.
    if (platform::files::checkReadable(path) != 0) return DropOutcome::kIgnored;

    if (messages.show("リストに追加しますか？", platform::kMsgYesNoStop,
                      "ZIPファイルがドロップされました") != platform::kAnswerYes) {
        return DropOutcome::kDeclined;
    }
    if (const platform::Status added = qvt.AddLineNums(*base, "不明", *base, "不明"); !added) {
        messages.show(added.error());
        return DropOutcome::kFailed;
    }
    qvt.RefreshNums();
    return DropOutcome::kAdded;
}

}  // namespace core
