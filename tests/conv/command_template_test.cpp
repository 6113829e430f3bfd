// Filling a converter's command template, and telling which templates run
// through cmd.
#include "conv/command_template.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandTemplate, FillsEachPlaceholderOnceAndNeverSearchesWhatItInserted) {
    struct Case {
        const wchar_t* commandTemplate;
        const wchar_t* source;
        const wchar_t* output;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"conv %src% %out%", L"C:\\a.pdf", L"C:\\o.txt", L"conv C:\\a.pdf C:\\o.txt"},
        {L"conv %out% %src% %src%", L"C:\\a.pdf", L"C:\\o.txt", L"conv C:\\o.txt C:\\a.pdf C:\\a.pdf"},
        // A name holding a placeholder stays as it is, inside its quotes.
        {L"conv %src% %out%", L"C:\\a%out%b.pdf", L"C:\\o.txt", L"conv \"C:\\a%out%b.pdf\" C:\\o.txt"},
        {L"conv %src% %out%", L"C:\\x.pdf", L"C:\\%src%.txt", L"conv C:\\x.pdf \"C:\\%src%.txt\""},
        {L"conv %src%", L"C:\\my files\\a.pdf", L"", L"conv \"C:\\my files\\a.pdf\""},
        // Placeholders are case-sensitive; half a placeholder is text.
        {L"conv %SRC% %src %src%%", L"C:\\a", L"", L"conv %SRC% %src C:\\a%"},
        {L"%src%%out%", L"a", L"b", L"ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conv::expand_command_template(c.commandTemplate, c.source, c.output), c.expected)
            << c.commandTemplate << " / " << c.source;
}

TEST(CommandTemplate, KnowsWhichProgramsRunThroughCmd) {
    struct Case {
        const wchar_t* commandTemplate;
        bool throughCmd;
    };
    const Case cases[] = {
        {L"cmd /c type %src%", true},
        {L"CMD.EXE /c type %src%", true},
        {L"C:\\Windows\\System32\\cmd.exe /c type %src%", true},
        {L"\"C:\\My Tools\\to text.BAT\" %src% %out%", true},
        {L"  conv.cmd %src%", true},
        {L"pdftotext %src% %out%", false},
        {L"\"C:\\tools\\cmd helper.exe\" %src%", false},
        {L"conv.exe %src% x.bat", false},
        {L"", false},
        // Second names of the files that run: Windows drops a name's
        // trailing dots and blanks.
        {L"cmd.exe. /c type %src%", true},
        {L"\"cmd.exe \" /c type %src%", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conv::runs_through_cmd(c.commandTemplate), c.throughCmd) << c.commandTemplate;
}

}  // namespace
