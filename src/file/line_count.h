#pragma once
// Tells whether a text holds more lines than a limit, as the input stream
// splits them, before any line of it is stored: the table of a file one line
// past the limit would take 512 MiB only to be refused. A text of no more
// bytes than the limit cannot pass it and is not read; a longer one is read
// for its line-end bytes (LF, CR, ^Z), which bound its lines from above, and
// only when that bound passes the limit is it decoded and counted exactly.
#include <cstdint>
#include <functional>
#include <memory>

#include "file/file_reader.h"

namespace line_count {

enum class Verdict : int32_t { Within = 0, Over = 1, Stopped = 2 };

// Makes a reader of the text from its start; called at most twice.
using ReaderFactory = std::function<std::unique_ptr<IFileReader>()>;
// Asked now and then with the bytes read of the pass under way and the text's
// size; true stops the count.
using StopAsked = std::function<bool(int64_t done, int64_t size)>;

// Reader failures throw as the reader does.
Verdict check(const ReaderFactory& open, int64_t size, int64_t limit, const StopAsked& stopAsked);

}  // namespace line_count
