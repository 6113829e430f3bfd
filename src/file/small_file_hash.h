#pragma once
// The XXH3-64 hash of a small file read in one request into a buffer of its
// size, for the many small files of a folder comparison.
#include <atomic>
#include <cstdint>
#include <string>

#include "file/content_hash.h"
#include "file/file_stamp.h"

// Files above this size stream through BaseFile instead.
constexpr uint64_t kSmallFileHashLimit = 262144;

// Invalid for a file above the limit, on any error, and when size and
// last-write time read on the handle before and after the read differ or the
// bytes read fall short of the size (the file was written meanwhile). The
// path is the plain one; the file opens in its extended-length form. The
// counter gets the bytes read; stamp, when given, the size and time the valid
// hash belongs to.
ContentHash hashSmallFile(const std::wstring& path, std::atomic<uint64_t>* byteCounter = nullptr,
                          FileStamp* stamp = nullptr, const FileStampReader& stampReader = readHandleStamp);
