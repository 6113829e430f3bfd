#pragma once
// What a file or folder picker starts from and reports back to: a title, a
// folder and a file name, the name doubling as a filter when it is a pattern.
#include <filesystem>
#include <optional>
#include <string>

class IFileSystem;

class IPickDialogContext {
public:
    virtual std::string title() = 0;
    virtual std::filesystem::path folder() = 0;
    virtual std::string fileName() = 0;
    virtual std::optional<std::string> filterPattern() = 0;
    virtual void setPath(const std::string& path) = 0;

protected:
    ~IPickDialogContext() = default;
};

class PickDialogContext final : public IPickDialogContext {
public:
    // Folder questions go to `files`, the real file system unless a test plants another.
    PickDialogContext();
    explicit PickDialogContext(IFileSystem& files) : files_(&files) {}

    std::string title() override { return title_; }
    std::filesystem::path folder() override { return folder_; }
    std::string fileName() override { return fileName_; }
    // None for "*" and "*.*" (everything shows anyway) and for plain names.
    std::optional<std::string> filterPattern() override;
    // An existing folder is taken whole; anything else splits into its parent
    // ("./" when it has none) and its last part. A path whose status cannot
    // be read counts as no folder: a saved path the user may no longer list
    // must not keep the selection dialog from opening.
    void setPath(const std::string& path) override;
    // True when the folder exists; false too when its status cannot be read.
    bool folderExists();

    void setTitle(std::string title) { title_ = std::move(title); }

private:
    bool isFolder(const std::filesystem::path& path);

    IFileSystem* files_;
    std::string title_;
    std::filesystem::path folder_;
    std::string fileName_;
};
