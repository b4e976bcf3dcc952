/*
 * Finds a system information program through the registry, starts it, and tells the user when that
 * fails. StartSysInfo asks GetKeyValue first for the program's whole path, then for a directory to
 * complete with the file name. GetKeyValue hands both back as text, whatever the stored type.
 */
#include "core/SysInfo.h"

#include "core/cGetFileExist.h"
#include "platform/Paths.h"

namespace core::sysinfo {
namespace {

constexpr const char* kUnavailable = "現時点ではｼｽﾃﾑ情報を使用できません";

}  // namespace

// False means the query gave no value; a type other than text or number returns true with KeyVal
// empty.
bool GetKeyValue(const platform::Registry& registry, std::uint32_t KeyRoot,
                 const std::string& KeyName, const std::string& SubKeyRef, std::string& KeyVal) {
    KeyVal.clear();
    const auto value = registry.query(KeyRoot, KeyName, SubKeyRef);
    if (!value) return false;
    if (value->type == platform::kRegText) {
        // Cut at the first NUL; without one, find gives npos and substr keeps everything.
        KeyVal = value->data.substr(0, value->data.find('\0'));
    } else if (value->type == platform::kRegNumber) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        KeyVal = "&h";
        // Last byte first, two digits each: bytes 01 02 00 00 become "&h00000201".
        for (auto byte = value->data.rbegin(); byte != value->data.rend(); ++byte) {
            const auto b = static_cast<unsigned char>(*byte);
            KeyVal += kDigits[b >> 4];
            KeyVal += kDigits[b & 0xF];
        }
    }
    return true;
}

void StartSysInfo(const platform::Services& services) {
    std::string program;
    if (!GetKeyValue(services.registry, platform::kHKeyLocalMachine,
                     "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", program)) {
        std::string dir;
        std::string path;
        if (GetKeyValue(services.registry, platform::kHKeyLocalMachine,
                        "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", dir)) {
            path = platform::joinPath(dir, "MSINFO32.EXE");
        }
        // Only this assembled path is checked for existence; a PATH value goes straight to the
        // start.
        if (path.empty() || !cGetFileExist().GetFileExistence(path)) {
            services.messages.show(kUnavailable);
            return;
        }
        program = path;
    }
    // The value is the tool's path, started as one program: a blank in it stays
    // part of the path.
    const platform::Status started = services.processes.start(platform::Launch{program, {}, {}});
    if (!started.ok()) services.messages.show(std::string(kUnavailable) + "\n" + started.error());
}

}  // namespace core::sysinfo
