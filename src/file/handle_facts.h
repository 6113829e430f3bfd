#pragma once
// What an open file or folder handle tells about its object, asked of the
// handle itself and never of a path that may lead elsewhere by now.
#include <cstdint>
#include <optional>
#include <string>

#include <windows.h>

struct HandleFacts {
    uint32_t attributes = 0;
    uint64_t size = 0;
    uint64_t writeTime = 0;  // FILETIME, UTC
    // FILETIME, UTC: moved by every write and attribute change, and never set
    // back by a program that restores the last-write time.
    uint64_t changeTime = 0;
    uint64_t fileIndex = 0;
    // The names (hard links) the object has.
    uint32_t links = 1;

    bool folder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool reparsePoint() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    // By the file index alone: the volume serial number costs a disk read
    // per request under Wine, and the objects compared lie below one folder
    // on one volume (a mount point is a reparse point).
    bool sameObject(const HandleFacts& other) const { return fileIndex == other.fileIndex; }
};

// The facts of the object open as `handle`; none with `error` set.
std::optional<HandleFacts> handle_facts(HANDLE handle, uint32_t& error);

// Where the object open as `handle` lies now, as the system names it
// ("\\?\C:\dir\name", "\\?\UNC\server\share\..."), at any length; empty
// with `error` set. Under Wine a name loses the dots and spaces that end it
// at the end of the path, and a folder's name its last dot anywhere: "a.\b "
// is given as "a\b" (see same_final_name).
std::wstring final_path_of(HANDLE handle, uint32_t& error);

// Whether two names of one element of final paths are one name: ignoring
// case, as the file system does, and the dots and spaces that end them,
// which a final path may have left out (Wine's does). Where that makes two
// names one, a listing tells them apart (final_place).
bool same_final_name(std::wstring_view a, std::wstring_view b);

// Whether two final paths name one place, element by element by
// same_final_name; separators at their ends do not count.
bool same_final_path(std::wstring_view a, std::wstring_view b);

// True when `path` is `root` or lies below it, both final paths, compared
// element by element by same_final_name.
bool final_path_within(const std::wstring& path, const std::wstring& root);

// The final path of `relative` (elements joined by backslashes or slashes)
// below the folder whose final path is `rootFinal`, as the system gives it
// where nothing on the way is a link; names keep the spelling given.
std::wstring final_path_below(std::wstring_view rootFinal, std::wstring_view relative);

// Where an object opened by its name lies by its final path.
enum class FinalPlace : uint8_t {
    Own,        // at the name it was opened as
    Elsewhere,  // a link the file system followed: the handle is its target's
    Unknown,    // the final path could not be read (`error` says why)
};

// Whether the object open as `handle`, opened as `name` inside the folder
// whose final path is `folderFinal`, lies at that name itself. Where a file
// system opens a file link as its target whatever it is asked, and lists
// the link as a plain file (Wine does), only the final path tells. Folders
// are compared by same_final_path; a final name that differs from `name` in
// case or in the dots and spaces that end it only is the entry's own unless
// the folder open as `folder` lists a second entry of the name in another
// case, or one of the name with other dots and spaces at its end and the
// index listed for `name` (a link beside its target; where the listing gives
// no index, any such entry), or, with no folder given, always.
// `finalPath`, when given, receives the final path read.
FinalPlace final_place(HANDLE handle, std::wstring_view folderFinal, HANDLE folder, std::wstring_view name,
                       uint32_t& error, std::wstring* finalPath = nullptr);

// True when the folder open as `folder` (with list access) holds no entry;
// false with `error` set to ERROR_DIR_NOT_EMPTY when it holds one, or to the
// error of a listing that failed.
bool folder_handle_empty(HANDLE folder, uint32_t& error);

// True when `extendedPath`, opened now (a link there opened as itself where
// the file system knows links), is the object that `object` describes: the
// path still leads where a handle was checked.
bool path_opens(const std::wstring& extendedPath, const HandleFacts& object);

// True when `extendedPath`, opened now (a link there opened as itself), is
// the folder open as `folder`: the same volume and file index. A folder's
// times move whenever an entry is made or removed in it, by anybody, so they
// cannot tell whether a path still leads to it.
bool path_opens_folder(const std::wstring& extendedPath, HANDLE folder);

// As path_opens, without opening the path: true when `extendedPath` looked
// up now shows the object `object` describes by its kind, size, last-write
// and change times. Wine looks a path up without asking its server, which
// an open and a close each do; no program sets a change time, so another
// object does not show those of the one checked.
bool path_shows(const std::wstring& extendedPath, const HandleFacts& object);

// True when the listing of the folder open as `folder` shows `name` as the
// object `object` describes, and not as a link. Where a file system opens a
// link as its target whatever it is asked (Wine does), the listing still
// shows the link; and a folder swapped between being opened and being named
// shows another index.
bool listed_as(HANDLE folder, std::wstring_view name, const HandleFacts& object);
