/*
 * Reads the names and the point of one drop through the calls in shell_ and releases the handle in
 * the destructor. The handler thus owns the handle: the caller must neither finish it as well nor
 * use it afterwards.
 */
#include "win/drop_handler.h"

#include <algorithm>
#include <vector>

#include "util/logging.h"
#include "util/str.h"

namespace {
// DragQueryFileW's index that asks for the number of names.
constexpr UINT kCountQuery = 0xFFFFFFFF;
}  // namespace

DropHandler::DropHandler(HDROP drop, DropShell shell) : drop_(drop), shell_(shell) {}

DropHandler::~DropHandler() {
    if (drop_ != nullptr && shell_.finish != nullptr)
        shell_.finish(drop_);
}

DroppedPair DropHandler::getFiles() {
    DroppedPair pair;
    const UINT count = shell_.queryFile(drop_, kCountQuery, nullptr, 0);
    logging::info("DragQueryFileW: count={}", count);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = shell_.queryFile(drop_, i, nullptr, 0);
        if (length == 0)
            continue;
        // The length leaves out the closing null, so the buffer and the size passed on are one
        // larger.
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        const UINT read = shell_.queryFile(drop_, i, buffer.data(), length + 1);
        if (read == 0)
            continue;
        const std::string name = str::to_utf8(std::wstring_view(buffer.data(), std::min(read, length)));
        logging::info("DragQueryFileW: file[{}] = {}", i, name);
        // The slot is chosen by what is still empty, not by the index: if the first of three names
        // cannot be read, the pair holds the second and third.
        if (pair.first.empty()) {
            pair.first = name;
        } else {
            pair.second = name;
            break;
        }
    }
    return pair;
}

int32_t DropHandler::getDropX() {
    POINT point{};
    if (shell_.queryPoint(drop_, &point) == 1) {
        logging::info("DragQueryPoint: x={}, y={}", point.x, point.y);
        return point.x;
    }
    logging::info("DragQueryPoint failed, select left side");
    return 0;
}
