/*
 * Checks how a converter rule is written as one line of text and read back, and how a list of
 * rules is kept under numbered settings keys. The line holds the enabled flag, timeout, name, mask
 * and command, separated by bars, with the command last. A table drives the parser alone, and the
 * format tests feed their text back into it. The list tests save to and load from a store in
 * memory, where an empty or missing key ends the list.
 */
#include "conv/converter_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/memory_store.h"

// Readable failure messages; found by argument-dependent lookup.
void PrintTo(const ConverterRule& rule, std::ostream* out) {
    *out << formatConverterRule(rule);
}

namespace {

using testing_support::MemoryStore;

// The defaults, 30 s and enabled, are those of most stored lines below, so a test names them only
// where they differ.
ConverterRule rule(std::string name, std::string mask, std::string command, int32_t timeout = 30,
                   bool enabled = true) {
    return ConverterRule{std::move(name), std::move(mask), std::move(command), timeout, enabled};
}

// ---- The stored form ----

struct ParseCase {
    const char* text;
    // No value means that the whole line is rejected, unlike a timeout out of range, which is
    // corrected.
    std::optional<ConverterRule> expected;
};

class ParseConverterRule : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseConverterRule, ReadsTheStoredForm) {
    EXPECT_EQ(parseConverterRule(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseConverterRule, testing::Values(
    ParseCase{"1|30|PDF text|*.pdf|conv %src% %out%", rule("PDF text", "*.pdf", "conv %src% %out%")},
    ParseCase{"0|30|PDF text|*.pdf|conv %src%", rule("PDF text", "*.pdf", "conv %src%", 30, false)},
    // Only "0" disables.
    ParseCase{"|5|n|*.x|c", rule("n", "*.x", "c", 5)},
    ParseCase{"no|5|n|*.x|c", rule("n", "*.x", "c", 5)},
    // Everything after the fourth bar is the command.
    ParseCase{"1|30|x|*.doc|a|b", rule("x", "*.doc", "a|b")},
    ParseCase{"1|30||*.doc;*.rtf|c", rule("", "*.doc;*.rtf", "c")},
    // The timeout is clamped to 1..3600.
    ParseCase{"1|0|n|*.x|c", rule("n", "*.x", "c", 1)},
    ParseCase{"1|-7|n|*.x|c", rule("n", "*.x", "c", 1)},
    ParseCase{"1|-2147483648|n|*.x|c", rule("n", "*.x", "c", 1)},
    ParseCase{"1|99999|n|*.x|c", rule("n", "*.x", "c", 3600)},
    ParseCase{"1|2147483647|n|*.x|c", rule("n", "*.x", "c", 3600)},
    // Rejected: a timeout that is not plain decimal or leaves 32 bits, an empty mask or command, too few bars.
    ParseCase{"1|abc|n|*.x|c", std::nullopt},
    ParseCase{"1||n|*.x|c", std::nullopt},
    ParseCase{"1|+5|n|*.x|c", std::nullopt},
    ParseCase{"1| 5|n|*.x|c", std::nullopt},
    ParseCase{"1|-|n|*.x|c", std::nullopt},
    ParseCase{"1|2147483648|n|*.x|c", std::nullopt},
    ParseCase{"1|-2147483649|n|*.x|c", std::nullopt},
    ParseCase{"1|99999999999999999999999|n|*.x|c", std::nullopt},
    ParseCase{"1|30|n||c", std::nullopt},
    ParseCase{"1|30|n|*.x|", std::nullopt},
    ParseCase{"1|30|n|*.x", std::nullopt},
    ParseCase{"", std::nullopt}));

TEST(FormatConverterRule, ReplacesBarsInNameAndMaskAndKeepsTheCommand) {
    // A bar in the name or mask would shift the fields after it when read back, so it becomes '_'.
    // The command is the last field and may keep its bars, so only the name and mask change on the
    // way through.
    const ConverterRule original = rule("a|b", "*.x|*.y", "tool --sep=| %src%", 45, false);
    const std::string text = formatConverterRule(original);
    EXPECT_EQ(text, "0|45|a_b|*.x_*.y|tool --sep=| %src%");
    EXPECT_EQ(parseConverterRule(text), rule("a_b", "*.x_*.y", "tool --sep=| %src%", 45, false));

    // An empty name and the longest timeout, 3600, come back unchanged.
    const ConverterRule plain = rule("", "*.pdf", "conv %src% %out%", 3600);
    EXPECT_EQ(parseConverterRule(formatConverterRule(plain)), plain);
}

// ---- The list in the settings ----

TEST(ConverterRules, SaveEndsTheListWithAnEmptyKeyThatLoadingStopsAt) {
    MemoryStore store;
    // Keys of an earlier, longer list. Saving three rules empties key 4 and need not touch key 5,
    // because loading stops at key 4.
    store.values["ConverterRule4"] = "1|30|left over|*.old|old";
    store.values["ConverterRule5"] = "1|30|left over|*.old|old";
    const std::vector<ConverterRule> rules = {rule("one", "*.1", "c1"), rule("two", "*.2", "c2", 9, false),
                                              rule("", "*.3", "c3 | more")};
    saveConverterRules(rules, store);
    EXPECT_EQ(store.values["ConverterRule1"], "1|30|one|*.1|c1");
    EXPECT_EQ(store.values["ConverterRule2"], "0|9|two|*.2|c2");
    EXPECT_EQ(store.values["ConverterRule3"], "1|30||*.3|c3 | more");
    EXPECT_EQ(store.values["ConverterRule4"], "");

    // Starts with a rule in it, to show that loading replaces the list instead of adding to it.
    std::vector<ConverterRule> loaded = {rule("stale", "*", "x")};
    loadConverterRules(loaded, store);
    EXPECT_EQ(loaded, rules);
}

TEST(ConverterRules, LoadSkipsValuesThatDoNotParseAndStopsAtAMissingKey) {
    MemoryStore store;
    store.values["ConverterRule1"] = "1|30|a|*.a|ca";
    // A timeout that is no number: this value is skipped and loading goes on with key 3.
    store.values["ConverterRule2"] = "1|abc|broken|*.b|cb";
    store.values["ConverterRule3"] = "1|30|c|*.c|cc";
    // Key 4 does not exist, which ends the list like an empty value, so this valid rule is not
    // read.
    store.values["ConverterRule5"] = "1|30|after the gap|*.e|ce";
    std::vector<ConverterRule> loaded;
    loadConverterRules(loaded, store);
    EXPECT_EQ(loaded, (std::vector<ConverterRule>{rule("a", "*.a", "ca"), rule("c", "*.c", "cc")}));
}

TEST(ConverterRules, AtMostSixtyFourAreSavedAndLoaded) {
    std::vector<ConverterRule> rules;
    for (int i = 1; i <= 70; ++i)
        rules.push_back(rule("r" + std::to_string(i), "*.x", "c"));
    MemoryStore store;
    saveConverterRules(rules, store);
    EXPECT_EQ(store.values["ConverterRule64"], "1|30|r64|*.x|c");
    EXPECT_EQ(store.values["ConverterRule65"], "");
    // Asked with count(), since operator[] would create the key. Of 70 rules, 64 are stored and
    // key 65 holds the end; nothing is written after it.
    EXPECT_EQ(store.values.count("ConverterRule66"), 0u);

    // Replaces the end of the list with a valid rule, so that only the limit in loading itself can
    // stop it at 64.
    store.values["ConverterRule65"] = "1|30|r65|*.x|c";
    std::vector<ConverterRule> loaded;
    loadConverterRules(loaded, store);
    ASSERT_EQ(loaded.size(), 64u);
    EXPECT_EQ(loaded.back().name, "r64");
}

TEST(ConverterRules, EmptyListWritesOnlyTheEnd) {
    MemoryStore store;
    saveConverterRules({}, store);
    // Comparing the whole map shows that no other key is written: an empty list is just its end at
    // key 1.
    EXPECT_EQ(store.values, (std::map<std::string, std::string>{{"ConverterRule1", ""}}));
}

}  // namespace
