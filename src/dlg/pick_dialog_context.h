#pragma once
// What a file or folder picker starts from and reports back to: a title, a
// folder and a file name, the name doubling as a filter when it is a pattern.
#include <filesystem>
#include <optional>
#include <string>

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
    std::string title() override { return title_; }
    std::filesystem::path folder() override { return folder_; }
    std::string fileName() override { return fileName_; }
    // None for "*" and "*.*" (everything shows anyway) and for plain names.
    std::optional<std::string> filterPattern() override;
    // An existing folder is taken whole; anything else splits into its parent
    // ("./" when it has none) and its last part. Throws
    // std::filesystem::filesystem_error when the path's status cannot be read
    // for a reason other than its absence.
    void setPath(const std::string& path) override;

    void setTitle(std::string title) { title_ = std::move(title); }

private:
    std::string title_;
    std::filesystem::path folder_;
    std::string fileName_;
};
