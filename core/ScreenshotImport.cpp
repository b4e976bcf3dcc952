#include "core/ScreenshotImport.h"

#include <cerrno>

#include "core/cGetFileExist.h"
#include "core/mdCopy.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace core {
namespace {

// Empty when the directory can take the picture, else what to tell the user.
std::string imageDirProblem(const std::string& dir) {
    if (dir.empty()) return "画像ディレクトリが設定されていません。ｵﾌﾟｼｮﾝ設定で指定してください。";
    const int err = platform::files::checkDirectory(dir);
    if (err == 0) return {};
    if (err == ENOENT) {
        return "画像ディレクトリ" + platform::quoted(dir) +
               "がありません。ｵﾌﾟｼｮﾝ設定を確かめてください。";
    }
    if (err == ENOTDIR)
        return "画像ディレクトリ" + platform::quoted(dir) + "はディレクトリではありません。";
    return "画像ディレクトリ" + platform::quoted(dir) + "を使えません（" +
           platform::files::errorText(err) + "）。";
}

}  // namespace

ScreenshotOutcome importScreenshot(const cQVT& qvt, const platform::Services& services,
                                   const std::string& workDir) {
    platform::MsgBox& messages = services.messages;
    if (qvt.GameFile.empty()) {
        messages.show("ゲームが選択されてません。");
        return ScreenshotOutcome::kNoGame;
    }
    // The new name goes into the screenshot and image directories; a name with a
    // separator, or "." or "..", would take the file somewhere else.
    if (!platform::isPlainFileName(qvt.GameFile)) {
        messages.show("ファイル名" + platform::quoted(qvt.GameFile) +
                      "にフォルダの区切り「/」や「..」は使えません。");
        return ScreenshotOutcome::kBadName;
    }

    // A screenshot directory made on Windows may be spelled "SHOTS".
    const std::string shotsDir = platform::resolveCase(platform::joinPath(workDir, "shots"))
                                     .value_or(platform::joinPath(workDir, "shots"));
    std::string source = platform::joinPath(shotsDir, "shot1.bmp");
    if (!cGetFileExist().GetFileExistence(source)) {
        messages.show("shot1.bmpがありません。");
        return ScreenshotOutcome::kNoScreenshot;
    }
    if (const std::string problem = imageDirProblem(qvt.qvtBMPDir); !problem.empty()) {
        messages.show(problem);
        return ScreenshotOutcome::kNoImageDir;
    }

    std::string picture;
    std::string linkKept;  // why a linked screenshot's link is still there
    if (platform::isSymbolicLink(source)) {
        // A capture tool's link (shot1.bmp -> capture.bmp): moved, a relative
        // link would lead nowhere. The file it names is copied into the image
        // directory under the game's name, and only the link goes.
        const platform::FileOpResult copied =
            services.fileOps.run(platform::FileOpKind::kCopy, source,
                                 platform::joinPath(qvt.qvtBMPDir, qvt.GameFile + ".bmp"));
        if (!copied.status.ok()) {
            messages.show(copied.status.error());
            return ScreenshotOutcome::kNotMoved;
        }
        picture = copied.path;
        const platform::FileOpResult removed =
            services.fileOps.run(platform::FileOpKind::kDelete, source, {});
        if (!removed.status.ok()) linkKept = removed.status.error();
    } else {
        const std::string newName = platform::joinPath(shotsDir, qvt.GameFile + ".bmp");
        const platform::FileOpResult renamed =
            services.fileOps.run(platform::FileOpKind::kRename, source, newName);
        if (!renamed.status.ok()) {
            messages.show(renamed.status.error());
            return ScreenshotOutcome::kNotMoved;
        }
        // The final separator makes the target a directory, never a file's new name.
        const platform::FileOpResult moved = mdCopy::ShellCopyMove(
            services.fileOps, renamed.path, platform::joinPath(qvt.qvtBMPDir, ""), 1);
        if (!moved.status.ok()) {
            messages.show(moved.status.error());
            return ScreenshotOutcome::kNotMoved;
        }
        picture = moved.path;
    }
    // Done only when the game's picture can be shown from there.
    if (!services.pictures.load(picture)) {
        messages.show("画像ファイルを" + platform::quoted(picture) +
                      "に置きましたが、画像として開けません。" + linkKept);
        return ScreenshotOutcome::kNoPicture;
    }
    if (!linkKept.empty()) {
        // The picture is in place; the user learns why the link is still there.
        messages.show("画像ファイルを" + platform::quoted(picture) +
                      "にコピーしましたが、リンクは残りました。" + linkKept);
        return ScreenshotOutcome::kImported;
    }
    messages.show("画像ファイルの変換が終了しました。");
    return ScreenshotOutcome::kImported;
}

}  // namespace core
