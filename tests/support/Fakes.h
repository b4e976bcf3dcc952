#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/GameList.h"
#include "core/cQVT.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileOperation.h"
#include "platform/ProcessStart.h"
#include "platform/Registry.h"
#include "platform/Services.h"

// Small stand-ins for the controls the core drives; each remembers what it was
// told so a test can look. Used by the core tests and the benchmarks.
namespace fakes {

class FakeListBox final : public platform::ListBox {
public:
    // The names shown, read as a test reads them (size(), [i], back()).
    class Shown {
    public:
        std::size_t size() const { return m_names ? m_names->size() : 0; }
        bool empty() const { return size() == 0; }
        std::string_view operator[](std::size_t i) const { return m_names->row(i); }
        std::string_view back() const { return m_names->back(); }
        // The names as the list got them.
        const platform::ListNames* list() const { return m_names.get(); }

    private:
        friend class FakeListBox;
        std::unique_ptr<const platform::ListNames> m_names;
    };

    void replaceItems(std::unique_ptr<const platform::ListNames> more) override {
        names.m_names = std::move(more);
        index = -1;  // as a real list: a refill selects nothing
        ++replaces;
    }
    // Replaces the items with `texts`, as a refresh would.
    void fill(const std::vector<std::string>& texts) {
        text::NameList list;
        for (const std::string& t : texts) list.push_back(t);
        replaceItems(std::make_unique<platform::DecodedNames>(std::move(list)));
    }
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
        return out;
    }
    int listIndex() const override { return index; }
    // As the program selects; a test selects as the user does by setting `index`.
    void setListIndex(int i) override {
        index = i < 0 || static_cast<std::size_t>(i) >= names.size() ? -1 : i;
        ++selects;
    }
    void setHorizontalExtent(int pixels) override { extent = pixels; }

    Shown names;       // as shown, in order
    int replaces = 0;  // each one a repaint the user sees
    int selects = 0;   // rows the program selected
    int index = -1;
    int extent = 0;
};

class FakeLabel final : public platform::Label {
public:
    void setCaption(const std::string& text) override { caption = text; }
    std::string caption;
};

class FakePicture final : public platform::Picture {
public:
    explicit FakePicture(std::string from) : path(std::move(from)) {}
    int width() const override { return 1; }
    int height() const override { return 1; }
    const std::string path;  // as given to the loader
};

class FakeImageControl final : public platform::ImageControl {
public:
    void setPicture(std::shared_ptr<const platform::Picture> p) override {
        picture = std::move(p);
        ++calls;
    }
    // The path of the picture shown, "" when none.
    std::string shownPath() const {
        const auto* fake = dynamic_cast<const FakePicture*>(picture.get());
        return fake ? fake->path : std::string();
    }
    std::shared_ptr<const platform::Picture> picture;
    int calls = 0;
};

// Loads any file that exists under exactly the given name, as the real loader
// would, except those listed as undecodable.
class FakePictureLoader final : public platform::PictureLoader {
public:
    std::shared_ptr<const platform::Picture> load(const std::string& path) const override {
        loaded.push_back(path);
        struct stat st {};
        if (undecodable.count(path) || ::stat(path.c_str(), &st) != 0) return nullptr;
        return std::make_shared<FakePicture>(path);
    }
    std::set<std::string> undecodable;
    mutable std::vector<std::string> loaded;
};

// Answers message boxes from a queue (OK when it is empty) and records them.
class FakeMsgBox final : public platform::MsgBox {
public:
    struct Shown {
        std::string prompt;
        int buttons;
        std::string title;
    };
    int show(const std::string& prompt, int buttons, const std::string& title) override {
        shown.push_back({prompt, buttons, title});
        if (answers.empty()) return platform::kAnswerOk;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<int> answers;
    std::vector<Shown> shown;
};

// Gives the queued choices in turn; nullopt (cancel) when the queue is empty.
class FakeFolderPicker final : public platform::FolderPicker {
public:
    std::optional<std::string> pick(const std::string& title) override {
        titles.push_back(title);
        if (choices.empty()) return std::nullopt;
        auto choice = choices.front();
        choices.erase(choices.begin());
        return choice;
    }
    std::vector<std::optional<std::string>> choices;
    std::vector<std::string> titles;
};

// A registry holding what a test puts into it; records every lookup.
class FakeRegistry final : public platform::Registry {
public:
    struct Lookup {
        std::uint32_t root;
        std::string key;
        std::string name;
    };
    std::optional<platform::RegistryValue> query(std::uint32_t root, const std::string& key,
                                                 const std::string& name) const override {
        lookups.push_back({root, key, name});
        for (const auto& [where, value] : values) {
            if (where.root == root && where.key == key && where.name == name) return value;
        }
        return std::nullopt;
    }
    std::vector<std::pair<Lookup, platform::RegistryValue>> values;
    mutable std::vector<Lookup> lookups;
};

// One set of services for a test: fake pictures and dialogs; the real process
// start, file operation (asking through the fake message box) and registry.
struct FakeServices {
    FakePictureLoader pictures;
    platform::PosixProcessStart processes;
    FakeMsgBox messages;
    FakeFolderPicker folders;
    platform::PosixFileOperation fileOps{messages};
    platform::LinuxRegistry registry;
    platform::Services view() {
        return {pictures, processes, messages, folders, fileOps, registry};
    }
};

// The controls the main window gives its core object, as fakes.
struct MainControls {
    FakeListBox list;
    GameList shared{list};  // the list as the core objects bound to it share it
    FakeLabel name, maker, genre;
    FakeImageControl image;
    // The controls as the main window hands them to its core object.
    cQVT::MainControls bind() { return {shared, name, maker, genre, image}; }
};

}  // namespace fakes
