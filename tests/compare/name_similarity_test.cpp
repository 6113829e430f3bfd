/*
 * Checks how alike two file names are and whether a pair may count as a rename, using two value
 * tables and one randomized run. Names for the first table go through prepareRenameName before
 * they are compared, and the resulting similarity reappears in the score asked for equal and for
 * different file sizes. The second table works on raw strings and covers the rule that turns down
 * numbered series, however similar their names are. The random run compares
 * commonSubsequenceLength with the reference lcsLength on lengths around the 64-byte boundary.
 */
#include "compare/name_similarity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/lcs.h"

namespace {

struct NamePairCase {
    const wchar_t* left;
    const wchar_t* right;
    bool ignoreCase;
    double similarity;
    bool candidateAtSameSize;
    bool candidateAtOtherSize;
};

class RenameVerdict : public testing::TestWithParam<NamePairCase> {};

TEST_P(RenameVerdict, ScoresNamesAndDecidesCandidates) {
    const NamePairCase& c = GetParam();
    const RenameName left = prepareRenameName(c.left, c.ignoreCase);
    const RenameName right = prepareRenameName(c.right, c.ignoreCase);
    EXPECT_NEAR(nameSimilarity(left, right), c.similarity, 0.0005);
    // Both argument orders must give the same value, so neither side may be treated as the base.
    EXPECT_NEAR(nameSimilarity(right, left), c.similarity, 0.0005);

    // A negative score means no candidate. For draft.docx and thesis.docx the similarity of 0.5238
    // is turned down at different sizes, while at the same size the score is 0.5238 +
    // kSameSizeBonus and the pair is accepted.
    const double sameSize = renameScore(left, right, true);
    const double otherSize = renameScore(left, right, false);
    EXPECT_EQ(sameSize >= 0, c.candidateAtSameSize) << sameSize;
    EXPECT_EQ(otherSize >= 0, c.candidateAtOtherSize) << otherSize;
    // The value is compared only for accepted pairs; of a rejected one only the sign matters.
    if (c.candidateAtOtherSize) {
        EXPECT_NEAR(otherSize, c.similarity, 0.0005);
    }
    if (c.candidateAtSameSize) {
        EXPECT_NEAR(sameSize, c.similarity + kSameSizeBonus, 0.0005);
    }
}

// The rows fence in the limits: at different sizes 0.7692 is accepted and 0.6190 is not, and at
// the same size 0.5 is accepted and 0.15 is not. The numbered pairs are refused at both sizes,
// even at 0.8674, so their refusal does not come from a low similarity.
INSTANTIATE_TEST_SUITE_P(
    NamePairs, RenameVerdict,
    testing::Values(
        // A camera folder: old shots deleted, new ones added. Alike enough,
        // but the numbers say they are other pictures.
        NamePairCase{L"IMG_0001.JPG", L"IMG_1001.JPG", false, 0.7917, false, false},
        NamePairCase{L"file1.txt", L"file2.txt", false, 0.6667, false, false},
        NamePairCase{L"v2 notes.txt", L"v3 notes.txt", false, 0.8674, false, false},
        // One number written two ways is still one name.
        NamePairCase{L"photo_1.jpg", L"photo_01.jpg", false, 0.9130, true, true},
        NamePairCase{L"track 01.mp3", L"track 1.mp3", false, 0.9068, true, true},
        // Words added to a name.
        NamePairCase{L"photo_01.jpg", L"photo_01_edited.jpg", false, 0.7742, true, true},
        NamePairCase{L"report.doc", L"report_final.doc", false, 0.7692, true, true},
        // Only the size tips these.
        NamePairCase{L"draft.docx", L"thesis.docx", false, 0.5238, true, false},
        NamePairCase{L"R\u00e9sum\u00e9.doc", L"Resume.doc", false, 0.5, true, false},
        NamePairCase{L"\u00d6lbild.png", L"olbild.png", true, 0.6190, true, false},
        NamePairCase{L"holiday.jpg", L"notes.txt", false, 0.15, false, false},
        // Case counts only when it is not ignored.
        NamePairCase{L"README.TXT", L"readme.txt", true, 1.0, true, true},
        NamePairCase{L"README.TXT", L"readme.txt", false, 0.1, false, false}));

// The expected result is true when the text around the digits agrees and at least one number has
// another value. Equal names are therefore false, as are names whose numbers differ only in
// leading zeros.
struct NumbersCase {
    const char* left;
    const char* right;
    bool differOnlyInNumbers;
};

class NumberedNames : public testing::TestWithParam<NumbersCase> {};

TEST_P(NumberedNames, TellsNumberedSeriesFromOneName) {
    const NumbersCase& c = GetParam();
    EXPECT_EQ(differOnlyInNumbers(c.left, c.right), c.differOnlyInNumbers);
    EXPECT_EQ(differOnlyInNumbers(c.right, c.left), c.differOnlyInNumbers);
}

// In a1b2 and a1b3 one differing run is enough. In x1 and x2y the numbers differ too, but the
// extra y makes it false, and x0 against x has a number on one side only.
INSTANTIATE_TEST_SUITE_P(
    Runs, NumberedNames,
    testing::Values(NumbersCase{"IMG_0001.JPG", "IMG_1001.JPG", true}, NumbersCase{"10.txt", "9.txt", true},
                    NumbersCase{"a1b2", "a1b3", true}, NumbersCase{"1", "2", true},
                    // Numbers far beyond 64 bits compare by their digits.
                    NumbersCase{"123456789012345678901234567890.log", "123456789012345678901234567891.log", true},
                    NumbersCase{"photo_1", "photo_01", false}, NumbersCase{"007", "7", false},
                    NumbersCase{"a1b2", "a01b002", false}, NumbersCase{"x0", "x", false},
                    NumbersCase{"abc", "abd", false}, NumbersCase{"x1", "x1y", false}, NumbersCase{"x1", "x2y", false},
                    NumbersCase{"", "", false}, NumbersCase{"same.txt", "same.txt", false}));

// Short names take a word-at-a-time form of the table, long ones the table
// itself; both must give the textbook length, at 63, 64 and 65 bytes too.
TEST(CommonSubsequence, AgreesWithTheTableAtEveryLength) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        auto text = [&random, round](size_t length, int letters) {
            std::string t;
            // Every fifth round takes bytes from 0x80 up, which are negative where char is signed,
            // so code that uses a byte as an index has to convert it first.
            for (size_t i = 0; i < length; ++i)
                t += static_cast<char>(round % 5 == 0 ? 0x80 + random() % letters : 'a' + random() % letters);
            return t;
        };
        const size_t lengths[] = {0, 1, 2, 7, 31, 63, 64, 65, 100};
        // The alphabet has one to six letters. With one letter the expected length is simply that
        // of the shorter string; the lengths are drawn separately, so short strings also meet long
        // ones.
        const std::string a = text(lengths[random() % std::size(lengths)], 1 + round % 6);
        const std::string b = text(lengths[random() % std::size(lengths)], 1 + round % 6);
        const int32_t expected = lcsLength(std::vector<char>(a.begin(), a.end()), std::vector<char>(b.begin(), b.end()));
        ASSERT_EQ(commonSubsequenceLength(a, b), static_cast<size_t>(expected)) << a << " / " << b;
    }
}

}  // namespace
