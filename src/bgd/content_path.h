#pragma once
// A listed file, or the folder of a comparison side, as its contents are
// reached. Two spellings: the one the file is read through, and the one the
// hash cache keys it by. The key is the folder's final path (so that every
// spelling of one folder shares its rows), and formed again into a path to
// open, it could lead elsewhere: a folder "y " named without its space is
// the folder "y".
#include <string>

struct ContentPath {
    // The folder as its listing opened it, in the extended-length form taken
    // as it stands, then the names listed below it.
    std::wstring read;
    // Plain: hash_cache_folder_spelling of that folder, then the same names.
    std::wstring key;
};
