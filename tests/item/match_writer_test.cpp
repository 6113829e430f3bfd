#include "item/match_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(InplaceMatchWriter, LinksEachLineToThePartnersIndex) {
    LineEntry left{0x1111, -1, 40};
    LineEntry right{0x1111, -1, 12};
    InplaceMatchWriter writer;
    writer.write({&left, 7}, {&right, 3});
    EXPECT_EQ(left.link, 3);
    EXPECT_EQ(right.link, 7);
    // Only the link changes.
    EXPECT_EQ(left.hash, 0x1111u);
    EXPECT_EQ(left.sourceOffset, 40);
    EXPECT_EQ(right.sourceOffset, 12);
}

TEST(InplaceMatchWriter, ASideOnNoLineGivesMinusOneAndIsLeftAlone) {
    LineEntry line{1, 5, 0};
    InplaceMatchWriter writer;
    // A cursor whose seek failed keeps the index it was asked for; that index
    // names no line and must not become a link.
    writer.write({&line, 2}, {nullptr, 9});
    EXPECT_EQ(line.link, -1);

    line.link = 5;
    writer.write({nullptr, 4}, {&line, 0});
    EXPECT_EQ(line.link, -1);

    writer.write({nullptr, 4}, {nullptr, 0});  // nothing to write to
}

}  // namespace
