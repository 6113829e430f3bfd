#include "item/match_writer.h"

namespace {

// A cursor that stands on no line may still carry the index it failed to
// seek; the partner gets -1 then, not that index.
int32_t lineIndexOf(const LinePosition& position) {
    return position.entry ? position.line : -1;
}

}  // namespace

void InplaceMatchWriter::write(const LinePosition& left, const LinePosition& right) {
    if (left.entry)
        left.entry->link = lineIndexOf(right);
    if (right.entry)
        right.entry->link = lineIndexOf(left);
}

InplaceMatchWriter& InplaceMatchWriter::shared() {
    static InplaceMatchWriter writer;
    return writer;
}
