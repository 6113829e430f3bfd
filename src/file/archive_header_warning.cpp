#include "file/archive_header_warning.h"

#include <array>

namespace {

// libarchive's text for a field it could not convert is "<field> can't be
// converted from <set> to current locale." ("cannot" in some formats).
constexpr std::array<std::string_view, 2> kNotConverted = {" can't be converted from ", " cannot be converted from "};
// Fields of the member's own name and of what it links to.
constexpr std::array<std::string_view, 4> kNameFields = {"Pathname", "Linkname", "Symlink", "Hardlink"};
// Fields that name owners: no part of what is compared.
constexpr std::array<std::string_view, 2> kOwnerFields = {"Uname", "Gname"};
// Access lists libarchive could not parse (tar's Solaris and pax forms):
// metadata that is no part of what is compared either.
constexpr std::array<std::string_view, 1> kMetadataStarts = {"Malformed Solaris ACL attribute"};
constexpr std::string_view kParseError = "Parse error:";
constexpr std::string_view kAccessListKey = "SCHILY.acl.";

bool oneOf(std::string_view field, const auto& fields) {
    for (const std::string_view known : fields)
        if (field == known)
            return true;
    return false;
}

}  // namespace

HeaderWarning classifyHeaderWarning(std::string_view warning) {
    for (const std::string_view notConverted : kNotConverted) {
        const size_t at = warning.find(notConverted);
        if (at == std::string_view::npos)
            continue;
        const std::string_view field = warning.substr(0, at);
        if (oneOf(field, kNameFields))
            return HeaderWarning::NameNotConverted;
        if (oneOf(field, kOwnerFields))
            return HeaderWarning::LeavesListingWhole;
    }
    for (const std::string_view start : kMetadataStarts)
        if (warning.starts_with(start))
            return HeaderWarning::LeavesListingWhole;
    if (warning.starts_with(kParseError)) {
        const size_t key = warning.find_first_not_of(' ', kParseError.size());
        if (key != std::string_view::npos && warning.substr(key).starts_with(kAccessListKey))
            return HeaderWarning::LeavesListingWhole;
    }
    return HeaderWarning::MayLoseContent;
}

std::string decisiveHeaderWarning(const std::vector<std::string>& warnings) {
    const std::string* name = nullptr;
    for (const std::string& warning : warnings) {
        const HeaderWarning verdict = classifyHeaderWarning(warning);
        if (verdict == HeaderWarning::MayLoseContent)
            return warning;
        if (verdict == HeaderWarning::NameNotConverted && name == nullptr)
            name = &warning;
    }
    if (name != nullptr)
        return *name;
    return warnings.empty() ? std::string() : warnings.front();
}
