#include "sync/path_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaseFold {
    const wchar_t* a;
    const wchar_t* b;
    bool oneObject;
};

// Names resolve ignoring case one character at a time, beyond ASCII too,
// and never by a locale's multi-letter rules.
TEST(PathCase, EqualIgnoringCaseAgreesWithTheFoldedKeys) {
    const CaseFold cases[] = {
        {L"", L"", true},
        {L"Sub\\a.txt", L"sub\\A.TXT", true},
        {L"a.txt", L"a.txu", false},
        {L"ab", L"abc", false},
        {L"[_]@`{", L"[_]@`{", true},
        {L"@", L"`", false},  // neighbours of the letters stay apart
        {L"\u00c9t\u00e9.txt", L"\u00e9T\u00c9.TXT", true},
        {L"x\u00e9", L"xe", false},
        {L"\u00dfa", L"SSA", false},  // no expansion: sharp s is one character
        {L"\u03a3\u03bf\u03c6\u03b9\u03b1", L"\u03c3\u039f\u03a6\u0399\u0391", true},
        {L"\u0416\u0443\u043a", L"\u0436\u0423\u041a", true},
    };
    for (const CaseFold& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(sync::equal_ignoring_case(c.a, c.b), c.oneObject);
        EXPECT_EQ(sync::fold_case(c.a) == sync::fold_case(c.b), c.oneObject);
    }
}

TEST(PathCase, AppendFoldedKeepsWhatTheBufferHeld) {
    std::wstring key = L"ab";
    sync::append_folded(L"c\u00e9d", key);
    EXPECT_EQ(key, L"abC\u00c9D");
    sync::append_folded(L"", key);
    EXPECT_EQ(key, L"abC\u00c9D");
    EXPECT_EQ(sync::fold_case(L"x\\Y\u00ff"), L"X\\Y\u0178");
}

}  // namespace
