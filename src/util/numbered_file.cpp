/*
 * Walks the numbered forms of a path, calling a maker on each until one succeeds, an error other
 * than a taken name ends the walk, or the forms run out. create_new_numbered supplies a maker that
 * creates the file itself, so trying a name and claiming it are one step.
 */
#include "util/numbered_file.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

std::filesystem::path numbered_form(const std::filesystem::path& path, Numbering numbering, int number) {
    if (numbering == Numbering::Extension) {
        std::filesystem::path form = path;
        form.replace_extension(fmt::format(L".{:03d}", number));
        return form;
    }
    return number == 0 ? path : path.parent_path() / numbered_name(path.filename().native(), number);
}

std::wstring numbered_name(const std::wstring& name, int number) {
    const std::wstring extension = std::filesystem::path(name).extension().native();
    // Cutting by length keeps earlier dots in the stem: "a.tar.gz" with 1 becomes "a.tar_01.gz".
    const std::wstring stem = name.substr(0, name.size() - extension.size());
    return fmt::format(L"{}_{:02}{}", stem, number, extension);
}

bool name_taken(uint32_t error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::filesystem::path make_first_free(const std::filesystem::path& path, Numbering numbering, const NameMaker& make,
                                      uint32_t& error) {
    const int forms = numbering == Numbering::Extension ? kExtensionNumbers : kNewFileNameAttempts;
    for (int number = 0; number < forms; ++number) {
        std::filesystem::path form = numbered_form(path, numbering, number);
        error = make(form);
        if (error == ERROR_SUCCESS)
            return form;
        // Another number would not cure an error such as a missing folder, so it goes back to the
        // caller unchanged.
        if (!name_taken(error))
            return {};
    }
    error = ERROR_FILE_EXISTS;
    return {};
}

FileHandle create_new_numbered(const std::filesystem::path& path, std::filesystem::path& made) {
    FileHandle file;
    uint32_t error = ERROR_SUCCESS;
    made = make_first_free(
        path, Numbering::Suffix,
        [&](const std::filesystem::path& name) -> uint32_t {
            // CREATE_NEW fails on an existing file instead of opening it, which is what moves the
            // search on.
            file.reset(CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            return file ? ERROR_SUCCESS : GetLastError();
        },
        error);
    if (!file)
        SetLastError(error);
    return file;
}
