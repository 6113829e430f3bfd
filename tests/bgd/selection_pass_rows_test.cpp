// Two folder listings, folders or archives, are content-hashed: a pair of
// text files, or a pair not yet analysed, queues nothing and its rows keep
// waiting.
#include <gtest/gtest.h>

#include "bgd/bgd_queue.h"
#include "bgd/selection_pass_rows.h"
#include "compare/item_selection.h"
#include "fake_tasks.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Both rounds mark the rows as pending by hand, offer them to a real queue with a fake factory,
// and then check that the factory was asked for no task and that the flag survived.
TEST(SelectionPassRows, PairsOtherThanTwoFoldersQueueNothing) {
    TempFolder folder;
    write_file(folder.path() / L"a.txt", "a\nb\n");
    write_file(folder.path() / L"b.txt", "a\nc\n");
    const std::string left = str::path_to_utf8(folder.path() / L"a.txt");
    const std::string right = str::path_to_utf8(folder.path() / L"b.txt");
    const CompareSettings settings;

    for (const bool analysed : {false, true}) {
        SCOPED_TRACE(analysed);
        ItemSelection pair(settings);
        pair.setPaths(left, right, left, right);
        if (analysed) {
            ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
        } else {
            pair.table().rows = {DiffRow{0, 0, 0}};
        }
        // The closing loop can only show that rows keep waiting if they were waiting before the
        // pass was enqueued.
        for (DiffRow& row : pair.table().rows)
            row.setFlags(RowFlags::ContentPending);
        const size_t rowCount = pair.table().rows.size();

        fake::Journal journal;
        fake::TaskFactory factory(journal);
        SelectionPassRows rows(pair);
        BgdQueue queue;
        EXPECT_FALSE(rows.eligible());
        queue.enqueueContentPass(rows, factory, 0);
        // The count and the flags are read only once the queue is idle, so work still under way
        // cannot escape the checks.
        queue.waitIdle();
        EXPECT_EQ(factory.asked, 0);
        for (size_t row = 0; row < rowCount; ++row)
            EXPECT_NE(pair.table().rows[row].loadFlags() & RowFlags::ContentPending, 0u) << row;
    }
}

}  // namespace
