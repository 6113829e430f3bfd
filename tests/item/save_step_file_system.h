#pragma once
// The real file system, telling after every change it makes which step that
// was (a copy's too: made, written, done), so that a test can look at the
// disk between the steps of a save (or stop the save there). Links can be refused, as volumes without them do,
// copies and renames onto one name can be refused as a full disk or another
// program's handle would, and a free name can be taken by someone else right
// before it is made. The replacing rename can be refused as an immutable
// file refuses it, and a removal as a file another program holds.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "file/real_file_system.h"

class SaveStepFileSystem final : public IFileSystem {
public:
    // Called after each change with its name ("remove", "link", ...).
    std::function<void(const std::string& step)> afterChange;
    // Called with each numbered name right before the caller makes
    // something under it: what it puts there (another copy's file) takes the
    // name first.
    std::function<void(const std::filesystem::path& name)> beforeNameMade;
    // Called as a copy begins, before its source is opened.
    std::function<void()> beforeCopy;
    bool refuseLinks = false;
    bool refuseCopies = false;
    // A rename onto this name fails, as when another program holds it.
    std::filesystem::path refuseRenamesTo;
    // When not 0, the replacing rename fails with this Windows error.
    uint32_t refuseReplace = 0;
    // This file is not removed.
    std::filesystem::path refuseRemoval;

    bool exists(const std::filesystem::path& path) override { return real_.exists(path); }
    bool isFile(const std::filesystem::path& path) override { return real_.isFile(path); }
    bool isDirectory(const std::filesystem::path& path) override { return real_.isDirectory(path); }
    bool remove(const std::filesystem::path& path) override {
        if (!refuseRemoval.empty() && path == refuseRemoval)
            return false;
        const bool removed = real_.remove(path);
        changed("remove");
        return removed;
    }
    void checkRemovable(const std::filesystem::path& path) override { real_.checkRemovable(path); }
    void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (!refuseRenamesTo.empty() && to == refuseRenamesTo)
            throw std::filesystem::filesystem_error("rename", from, to,
                                                    std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
        real_.rename(from, to);
        changed("rename");
    }
    void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (refuseReplace != 0)
            throw std::filesystem::filesystem_error(
                "replace", from, to, std::error_code(static_cast<int>(refuseReplace), std::system_category()));
        real_.replaceFile(from, to);
        changed("replace");
    }
    void link(const std::filesystem::path& existing, const std::filesystem::path& newName) override {
        if (refuseLinks)
            throw std::filesystem::filesystem_error("link", existing, newName,
                                                    std::error_code(ERROR_NOT_SUPPORTED, std::system_category()));
        real_.link(existing, newName);
        changed("link");
    }
    // Tells "copy made" once the copy exists and the caller heard of it,
    // "copy written" once its bytes are written and the caller heard of
    // that, and "copy" when it is done.
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to, const CopySteps& steps) override {
        if (refuseCopies)
            throw std::filesystem::filesystem_error("copy", from, to,
                                                    std::error_code(ERROR_DISK_FULL, std::system_category()));
        if (beforeCopy)
            beforeCopy();
        const auto after = [this](const std::function<void()>& step, const char* name) {
            return [this, &step, name] {
                if (step)
                    step();
                changed(name);
            };
        };
        real_.copyFile(from, to, CopySteps{after(steps.made, "copy made"), after(steps.written, "copy written")});
        changed("copy");
    }
    std::filesystem::path makeNumbered(const std::filesystem::path& path, const NameMaker& make,
                                       uint32_t& error) override {
        return real_.makeNumbered(
            path,
            [&](const std::filesystem::path& name) {
                if (beforeNameMade)
                    beforeNameMade(name);
                return make(name);
            },
            error);
    }
    FFPtr findEntry(const std::filesystem::path& path) override { return real_.findEntry(path); }
    size_t readAt(const std::filesystem::path& path, uint64_t offset, void* buffer, size_t count) override {
        return real_.readAt(path, offset, buffer, count);
    }

private:
    void changed(const std::string& step) {
        if (afterChange)
            afterChange(step);
    }

    RealFileSystem real_;
};
