#pragma once
// Paths of any length. Windows refuses plain paths of 260 characters or more,
// so everything that opens or enumerates goes through the "\\?\" form; what
// the user sees (names, relative paths, messages) stays plain.
#include <filesystem>
#include <string>
#include <string_view>

// The prefix of a path Windows takes as it stands, of any length.
inline constexpr std::wstring_view kExtendedPathPrefix = L"\\\\?\\";

// Windows takes either slash between the elements of a path.
inline bool isPathSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The path with "\??\" spelt "\\?\", the prefix the rest of the program
// knows; any other path unchanged.
std::wstring withExtendedPrefix(const std::wstring& path);

// "\\?\" before the absolute path with '/' turned into '\' and "." and ".."
// resolved; "\\?\UNC\server\share\..." for a share; a device path
// ("\\.\C:\...") normalised behind "\\?\". A path already in that form is
// returned unchanged; one in the system's own "\??\" form, which Windows
// takes as it takes "\\?\", comes back with "\\?\" in its place. Throws
// WindowsError when no absolute path can be formed (an empty path, for one).
std::wstring toExtendedLengthPath(const std::wstring& path);

// The plain form of an extended-length path ("\\?\" or "\??\"), for
// messages; any other path comes back unchanged.
std::wstring toPlainPath(std::wstring_view path);

// `folder` and `name` with one backslash between them. The extended form takes
// no doubled or trailing separators, so a folder that already ends in one
// ("C:\") gets none added.
std::wstring joinPath(std::wstring_view folder, std::wstring_view name);

// The plain form of an extended-length path where it names the same entry
// (formed again, it gives that path back), else the extended path itself:
// for a program that takes plain paths best and may take no other (the
// shell; Wine's takes a long path only plain), but would form a plain one
// into another path (Wine drops the dot that ends a folder's name).
std::wstring plainPathWhereSame(const std::wstring& extended);

// The absolute path as Windows forms it: '/' turned into '\', "." and ".."
// resolved, a share's or device's prefix kept. The C++ library of this tool
// chain reads "\\server\share", "\\.\" and "\\?\" paths as paths on the
// current drive, in absolute() and lexically_normal() alike; "\??\" is read
// as "\\?\". Throws WindowsError when no absolute path can be formed.
std::wstring toFullPath(const std::wstring& path);

// The spelling of the object Windows opens for `path`. Opening a path,
// Windows drops the dots and spaces that end its last element, and keeps
// them on every other: "C:\src " opens "C:\src", but "C:\src \a.txt"
// looks inside a folder "src ". A path whose last element ends so names its
// object with them dropped, here, so that what is found below it is found by
// the same name. A separator after such an element keeps it whole
// ("C:\src \" opens "src "): that path is named in the extended-length form
// without the separator ("\\?\C:\src "), which every later use takes as it
// stands (or as the system forms its full path, where that drops the end
// after all, as Wine does with a dot). An extended-length path is taken as
// it stands, and loses only such a separator; one that no full path can be
// formed of comes back unchanged. A path whose full path, as the system
// forms it, keeps a dot or space at the end of a name further up
// ("C:\src \*.txt" lists the folder "src ") is named in the extended-length
// form of that full path: its folder, taken apart from it, would lose the end.
std::wstring openedPath(const std::wstring& path);

// `entry` (a name, or names joined by separators, as a listing of `folder`
// showed them) below `folder`, spelt so that it opens what the listing
// showed: where any of its names, or of the folder's, ends in a dot or a
// space, or the folder is in the extended-length form, in that form, which
// keeps every name as it stands (a plain path loses what ends its last name,
// and under Wine the dot that ends any folder's name: "L\d.\f.txt" opens
// "L\d\f.txt"); else joined as it is.
std::wstring listedEntryPath(const std::wstring& folder, const std::wstring& entry);

// The full path of `path` as openedPath names it: what a path typed on the
// window's command line opens. An extended-length path is not formed again
// ("\??\" is spelt "\\?\"): the system would drop what ends its last element
// where it must stay. Throws WindowsError when no full path can be formed.
std::wstring fullOpenedPath(const std::wstring& path);

// The lexically normal form of a path (no file system asked: "." and ".."
// resolved, '/' turned into '\'), keeping the two separators that begin a
// share and the device prefix "\\.\"; a "\\?\" path (or "\??\", read as
// "\\?\") is taken exactly as it is, as Windows takes it.
std::filesystem::path lexicallyNormalPath(const std::filesystem::path& path);
