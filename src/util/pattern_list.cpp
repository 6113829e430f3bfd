/*
 * Splits the text in one pass, trimming each item and joining the non-empty ones: " *.txt ;;*.log"
 * with "," gives "*.txt,*.log".
 */
#include "util/pattern_list.h"

std::string splitPatternList(std::string_view text, std::string_view separator) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\n\r;", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(start, end - start);
        const size_t first = item.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
            if (!out.empty())
                out += separator;
            out += item;
        }
        // After the last item this is one past the text's size, which ends the loop.
        start = end + 1;
    }
    return out;
}
