#pragma once

#include <optional>
#include <string>

// The modal dialogs, behind interfaces so that a test answers them without a
// person and nothing blocks.
namespace platform {

// Caption of every message box shown without a title.
inline constexpr const char* kAppTitle = "TarvixLauncher - Q.V.T.";

// Buttons codes: OK alone; Yes and No with the stop icon, No the default
// (4 + 16 + 256).
inline constexpr int kMsgOk = 0;
inline constexpr int kMsgYesNoStop = 276;
// Yes and No with the question icon, Yes the default (4 + 32).
inline constexpr int kMsgYesNoQuestion = 36;
// Answer codes.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

class MsgBox {
public:
    virtual ~MsgBox() = default;
    // Shows `prompt` and waits for the answer; an empty title means kAppTitle.
    virtual int show(const std::string& prompt, int buttons = kMsgOk,
                     const std::string& title = std::string()) = 0;
};

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Lets the user choose a directory (directories only). The path as the
    // system gives it, without a final separator added; nullopt on cancel.
    virtual std::optional<std::string> pick(const std::string& title) = 0;
};

}  // namespace platform
