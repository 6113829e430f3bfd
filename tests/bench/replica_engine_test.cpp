// The replica hashing engine on a real pair of folders.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "bench/content_pairs.h"
#include "bench/replica_engine.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "item/base_item.h"
#include "item/item.h"
#include "settings/compare_settings.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Three pairs of equal size (one differing in content, one above the small
// file limit so it streams), one pair of other sizes, a file on one side.
class ReplicaEngine : public ::testing::Test {
protected:
    // Builds both trees and analyzes them, because the engine works on the rows that the analysis
    // leaves pending. An analysis that fails ends the test here, before its body runs.
    void SetUp() override {
        const auto left = folder.path() / "left";
        const auto right = folder.path() / "right";
        for (const auto& side : {left, right}) {
            std::filesystem::create_directories(side / "sub");
            write_file(side / "same.txt", "same content");
            write_file(side / "sub" / "large.bin", std::string(300000, 'L'));
        }
        // Both texts are 10 bytes long, so the sizes cannot tell them apart and only the content
        // can.
        write_file(left / "sub" / "changed.txt", "left bytes");
        write_file(right / "sub" / "changed.txt", "rght bytes");
        write_file(left / "sizes.txt", "short");
        write_file(right / "sizes.txt", "a little longer");
        write_file(left / "alone.txt", "only left");
        // large.bin and changed.txt lie in a subfolder, so without this flag the analysis would
        // not reach two of the three expected pairs.
        settings.dirFlags |= dir_flags::Recursive;
        selection = std::make_unique<ItemSelection>(settings);
        const std::string l = str::path_to_utf8(left), r = str::path_to_utf8(right);
        selection->setPaths(l, r, l, r);
        ASSERT_TRUE(selection->analyze(NullStatusIO::instance())) << selection->errorText();
    }

    // Every pending pair's entries: (hashed on both sides, hashes equal) per name.
    std::map<std::wstring, std::pair<bool, bool>> hashed_pairs() {
        std::map<std::wstring, std::pair<bool, bool>> pairs;
        // A row with a file on one side only, such as alone.txt, has a negative index for the
        // other side, which must not be used to look up an entry.
        for (const DiffRow& row : selection->table().rows) {
            if (row.left < 0 || row.right < 0 || row.flags < RowFlags::ContentPending)
                continue;
            const FFPtr l = selection->item(0).baseItem()->entryAt(row.left);
            const FFPtr r = selection->item(1).baseItem()->entryAt(row.right);
            const ContentHash lh = l->contentHash.load(), rh = r->contentHash.load();
            // The values are compared only when both are valid, so two files that were never
            // hashed do not pass as equal. The key is the bare name without its folder, which
            // works because no name occurs in two folders.
            pairs[l->name] = {lh.valid && rh.valid, lh.valid && rh.valid && lh.value == rh.value};
        }
        return pairs;
    }

    // Members are destroyed in reverse order, so the selection goes first and the folder with its
    // files last.
    TempFolder folder;
    CompareSettings settings;
    std::unique_ptr<ItemSelection> selection;
};

// sizes.txt is absent because its sizes already differ, and alone.txt because it has no partner.
const std::map<std::wstring, std::pair<bool, bool>> kAllHashed{
    {L"same.txt", {true, true}}, {L"large.bin", {true, true}}, {L"changed.txt", {true, false}}};

TEST_F(ReplicaEngine, HashesBothFilesOfEveryPendingPair) {
    const bench::ContentPairs counted = bench::count_content_pairs(*selection);
    EXPECT_EQ(counted.count, 3u);
    // Both sides are counted: 2 * 300022 = 600044 bytes.
    EXPECT_EQ(counted.bytes, 2u * (12 + 300000 + 10));
    bench::replica_hash_pairs(*selection, 3);
    EXPECT_EQ(hashed_pairs(), kAllHashed);
}

TEST_F(ReplicaEngine, AThreadThatCannotStartFailsTheRunAfterTheStartedOnesFinish) {
    int started = 0;
    // The counter is captured by reference, so it goes on counting even if the function object is
    // copied. The first call starts a real thread; the second throws the error std::thread gives
    // when the system has no more to offer.
    const bench::ReplicaThreadStarter failsSecond = [&started](bench::ReplicaContext context) {
        if (++started == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return bench::start_replica_thread(context);
    };
    EXPECT_THROW(bench::replica_hash_pairs(*selection, 4, failsSecond), std::system_error);
    // All three pairs are hashed although four threads were asked for, so the work is not divided
    // among them beforehand. Reading the hashes here relies on the started thread having ended
    // before the exception arrived.
    EXPECT_EQ(hashed_pairs(), kAllHashed) << "the first thread ran the whole list and was joined";
}

}  // namespace
