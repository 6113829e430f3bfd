#pragma once
// A symbolic link as the comparison sees it: a link, not the file it points
// to. Its content is its target text, so two links are equal when they name
// the same target, and a link is never equal to a file. Links listed from a
// folder and links stored in an archive are described alike.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file/folder_entry.h"

// The bytes a link stands for: its target text in UTF-8 with every '\'
// written as '/', so that a link made on Windows and one stored by a Unix
// tool that name one relative target read alike. What opening an archive's
// link member shows.
std::string symbolicLinkContent(std::wstring_view target);

// Marks the entry as a symbolic link whose content is `content`: the reparse
// point attribute and tag, the size and the content hash of those bytes.
void describeSymbolicLink(FF& entry, std::string_view content);

// The target text of a symbolic link's reparse data (what FSCTL_GET_REPARSE_POINT
// gives): the name shown to users, else the name the system substitutes
// without its "\??\" prefix. None when the data is no symbolic link or is cut.
std::optional<std::wstring> symbolicLinkTargetOf(std::span<const std::byte> reparseData);

// Reads the target text of the symbolic link at `path` without following it.
// None when the link cannot be opened or read.
std::optional<std::wstring> readSymbolicLinkTarget(const std::wstring& path);
