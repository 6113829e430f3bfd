// The name an exported report gets by default, and which written reports
// may be handed to the shell to open.
#include "report/report_default_path.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "report/report_open_check.h"

namespace {

TEST(ReportFileNamePart, TakesTheLastNameOfFoldersPatternsAndRoots) {
    const struct {
        const char* path;
        const char* part;
    } cases[] = {
        {R"(C:\)", "root"},
        {"C:", "root"},
        {R"(D:\data\*.txt)", "data"},
        {R"(D:\data\)", "data"},
        {R"(D:\data)", "data"},
        {R"(D:\data\\\)", "data"},
        {R"(C:\old)", "old"},
        {"C:/work/new/", "new"},
        {R"(D:\a\report.txt)", "report.txt"},
        {R"(D:\x\a:b*c?d"e<f>g|h)", "x"},  // a pattern: its folder
        {R"(D:\x\a:b?d"e<f>g|h)", "a_b_d_e_f_g_h"},
        {R"(\\server\share\caf)" "\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::file_name_part(c.path), c.part) << c.path;
}

TEST(ReportDefaultPath, NamesBothSidesAndTheTimeInTheDocumentsFolder) {
    report::ReportClock fixed;
    std::string askedPattern;
    // The stub keeps the pattern it was asked for, so the test can check the format as well as the
    // finished name.
    fixed.localText = [&askedPattern](const char* pattern) {
        askedPattern = pattern;
        return std::string("20260301_140509");
    };
    // The two clocks differ by an hour, so the 140509 in the expected name shows that local time
    // is used.
    fixed.utcText = [] { return std::string("2026-03-01T13:05:09Z"); };
    PWSTR documents = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)));
    // The path copies the shell's string, which must happen before CoTaskMemFree releases it.
    const std::filesystem::path folder(documents);
    CoTaskMemFree(documents);

    EXPECT_EQ(report::default_path(R"(C:\old)", R"(C:\new)", fixed), folder / L"old-vs-new_20260301_140509.html");
    EXPECT_EQ(askedPattern, "%Y%m%d_%H%M%S");
    EXPECT_EQ(report::default_path(R"(C:\)", R"(D:\data\*.txt)", fixed),
              folder / L"root-vs-data_20260301_140509.html");
}

TEST(ReportOpenCheck, OpensOnlyTheFourReportTypesByTheirLastExtension) {
    // Case does not matter, and the dots of a folder such as a.b do not count.
    for (const wchar_t* opened : {L"r.html", L"R.HTM", L"r.txt", L"r.json", LR"(C:\a.b\R.Json)"})
        EXPECT_TRUE(report::opens_when_written(opened)) << std::filesystem::path(opened).string();
    for (const wchar_t* kept : {L"r.bat", L"r.cmd", L"r.js", L"r.vbs", L"r.html.bat", L"r", L"r.exe",
                                LR"(C:\x.html\r)", L"r.html.", L"r.txt:stream"})
        EXPECT_FALSE(report::opens_when_written(kept)) << std::filesystem::path(kept).string();
}

}  // namespace
