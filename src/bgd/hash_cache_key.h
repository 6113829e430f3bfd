#pragma once
// The spelling of the paths the hash cache keys its rows by. A folder is
// spelt by its final path as the file system answers it (case, short names,
// links and drive aliases resolved as far as the system resolves them), so
// that "L", "L\" and "Z:\work\l" name one set of rows, and whatever changes a
// file finds the row a comparison made of it. A folder that cannot be opened
// keeps its full path as given.
#include <string>

// A folder's spelling, plain (no "\\?\"), without a trailing separator
// unless it is a volume's root.
std::wstring hash_cache_folder_spelling(const std::wstring& folder);

// A file's spelling: its folder's spelling joined with its own name.
std::wstring hash_cache_file_spelling(const std::wstring& file);
