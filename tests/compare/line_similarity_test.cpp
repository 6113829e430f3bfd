#include "compare/line_similarity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/lcs.h"

namespace {

struct ScoreCase {
    const char* left;
    const char* right;
    bool upperCase;
    bool useLcs;
    double expected;
};

double score(const ScoreCase& c) {
    return lineSimilarity(tokenizeLine(c.left, c.upperCase), tokenizeLine(c.right, c.upperCase), c.useLcs);
}

TEST(LineSimilarity, ScoresTokenOverlapAndRefinesCloseLinesByCharacters) {
    const std::vector<ScoreCase> cases = {
        // No tokens on either side: alike.
        {"", "", false, true, 1.0},
        {" \t ", "", false, true, 1.0},
        // Nothing shared and nothing alike in length.
        {"", "something", false, true, 0.0},
        // Blanks only separate; letters and digits against other characters
        // split tokens without blanks too.
        {"foo(bar)", "foo ( bar )", false, true, 1.0},
        {"a+b", "a + b", false, false, 1.0},
        // Weights: three of twelve, then capped at eight per token.
        {"IMG_0001.JPG", "IMG_1001.JPG", false, false, 8.0 / 12.0},
        {"abcdefghijkl", "abcdefghijkl x", false, false, 16.0 / 17.0},
        // A token repeated counts once with the weight of all of its copies.
        {"a a a", "a", false, false, 2.0 / 4.0},
        // Case counts unless the lines are upper-cased first.
        {"Hello World", "HELLO world", false, false, 0.0},
        {"Hello World", "HELLO world", true, true, 1.0},
        // Token score 0.3 and equal lengths blend to 0.65, so the characters
        // decide: common subsequence "aaa " of 22 bytes.
        {"aaa bbbbbbb", "aaa ccccccc", false, false, 0.3},
        {"aaa bbbbbbb", "aaa ccccccc", false, true, (0.3 + 8.0 / 22.0) / 2.0},
        // The camera name case: 8 of 12 by tokens, 11 of 12 by characters.
        {"IMG_0001.JPG", "IMG_1001.JPG", false, true, (8.0 / 12.0 + 22.0 / 24.0) / 2.0},
        // Nothing shared, lengths apart: the blend itself is returned.
        {"x", "yyyyyyyyyyyy", false, true, (0.0 + 2.0 / 13.0) / 2.0},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        EXPECT_NEAR(score(c), c.expected, 1e-9);
        EXPECT_NEAR(lineSimilarity(tokenizeLine(c.right, c.upperCase), tokenizeLine(c.left, c.upperCase), c.useLcs),
                    c.expected, 1e-9)
            << "the score is symmetric";
    }
}

TEST(LineSimilarity, TwoPlainTextsAreScoredWithTheCharacterComparison) {
    EXPECT_NEAR(lineSimilarity(std::string("IMG_0001.JPG"), std::string("IMG_1001.JPG")), 0.7916666, 1e-6);
    EXPECT_DOUBLE_EQ(lineSimilarity(std::string("report.txt"), std::string("report.txt")), 1.0);
    EXPECT_LT(lineSimilarity(std::string("Report.txt"), std::string("report.txt")), 1.0) << "case counts";
}

TEST(LineSimilarity, LinesTooLongForTheCharacterComparisonKeepTheirTokenScore) {
    const std::string left = "same " + std::string(300, 'a');
    const std::string right = "same " + std::string(300, 'b');
    const double tokens = 2.0 * 4 / (2 * (4 + 8));
    int64_t cells = 0;
    EXPECT_NEAR(lineSimilarity(tokenizeLine(left, false), tokenizeLine(right, false), true, &cells), tokens, 1e-9);
    EXPECT_EQ(cells, 0);

    const std::string shortLeft = "same aaaa";
    const std::string shortRight = "same bbbb";
    lineSimilarity(tokenizeLine(shortLeft, false), tokenizeLine(shortRight, false), true, &cells);
    EXPECT_EQ(cells, 81) << "the byte pairs compared are counted";
}

TEST(LineSimilarity, BytesFromHexEightyAreOtherCharactersAndKeepTheirCase) {
    // "café" in UTF-8: "caf" and the two bytes of "é" are separate tokens.
    const TokenRecord cafe = tokenizeLine("caf\xC3\xA9", true);
    EXPECT_EQ(cafe.text, "CAF\xC3\xA9");
    EXPECT_EQ(cafe.tokens.size(), 2u);
    EXPECT_EQ(cafe.totalWeight, 5);
    EXPECT_NEAR(lineSimilarity(cafe, tokenizeLine("caf", true), false), 2.0 * 3 / 8, 1e-9);

    // Every byte value goes through the classing and the upper-casing.
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const TokenRecord record = tokenizeLine(all, true);
    for (size_t i = 0x80 - 1; i < all.size(); ++i)
        EXPECT_EQ(record.text[i], all[i]) << "byte " << i + 1;
}

TEST(LineSimilarity, TokensAreSortedByHashWithEachHashOnce) {
    const TokenRecord record = tokenizeLine("x = y + x * (y + 1);  // x", false);
    EXPECT_EQ(record.totalWeight, 15);
    for (size_t i = 1; i < record.tokens.size(); ++i)
        EXPECT_LT(record.tokens[i - 1].hash, record.tokens[i].hash);
    int32_t sum = 0;
    for (const TokenRecord::Token& token : record.tokens)
        sum += token.weight;
    EXPECT_EQ(sum, record.totalWeight);
}

TEST(LcsSimilarity, ComparesBytesUpToItsSizeBound) {
    struct Case {
        std::string left;
        std::string right;
        double expected;
    };
    const std::vector<Case> cases = {
        {"", "", 1.0},
        {"a", "", 0.0},
        {"", "a", 0.0},
        {"abc", "abc", 1.0},
        {"abcd", "acbd", 6.0 / 8.0},
        {"abc", "xyz", 0.0},
        {std::string(256, 'a'), std::string(256, 'a'), 1.0},
        {std::string(256, 'a'), std::string(128, 'a') + std::string(128, 'b'), 256.0 / 512.0},
        {std::string(257, 'a'), std::string(256, 'a'), -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left.substr(0, 8) + " | " + c.right.substr(0, 8));
        EXPECT_DOUBLE_EQ(lcsSimilarity(c.left, c.right), c.expected);
    }
}

TEST(LcsSimilarity, AgreesWithTheTextbookTableOnRandomTexts) {
    std::mt19937 random(4242);
    // Lengths around the word size and up to the bound, alphabets small and
    // large, bytes from 0x80 included.
    for (int round = 0; round < 2000; ++round) {
        const size_t shortLength = random() % 260;
        const size_t longLength = shortLength == 0 ? random() % 1000 : random() % (65'536 / shortLength + 2);
        const int alphabet = 1 + static_cast<int>(random() % (round % 3 == 0 ? 256 : 4));
        auto text = [&](size_t length) {
            std::string out;
            for (size_t i = 0; i < length; ++i)
                out.push_back(static_cast<char>(200 + random() % alphabet));
            return out;
        };
        std::string a = text(shortLength);
        std::string b = text(longLength);
        if (random() % 2 == 0)
            std::swap(a, b);
        SCOPED_TRACE(std::to_string(a.size()) + " x " + std::to_string(b.size()) + " over " + std::to_string(alphabet));
        const double got = lcsSimilarity(a, b);
        if (static_cast<int64_t>(a.size()) * static_cast<int64_t>(b.size()) > 65'536) {
            EXPECT_EQ(got, -1.0);
            continue;
        }
        if (a.empty() || b.empty())
            continue;
        const int32_t common = lcsLength(std::vector<char>(a.begin(), a.end()), std::vector<char>(b.begin(), b.end()));
        ASSERT_DOUBLE_EQ(got, 2.0 * common / static_cast<double>(a.size() + b.size()));
    }
}

}  // namespace
