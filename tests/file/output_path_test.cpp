#include "file/output_path.h"

#include <gtest/gtest.h>

#include <string>

#include "util/str.h"

namespace {

struct OutputCase {
    std::wstring given;
    std::wstring path;    // what is checked and written; empty when refused
    const char* refusal;  // a part of the refusal; nullptr when written
};

constexpr char kStream[] = "names a stream of a file";
constexpr char kLiteral[] = "which Windows takes as it stands";
constexpr char kDevice[] = "names no file on a drive, share or volume";

// Every spelling that reaches a file is checked in the form it is written
// in; one that Windows would write elsewhere than the checks look is refused.
TEST(OutputPath, IsWrittenAsCheckedOrRefused) {
    const OutputCase cases[] = {
        {L"C:\\data\\r.txt", L"C:\\data\\r.txt", nullptr},
        {L"C:/data/./sub/../r.txt", L"C:\\data\\r.txt", nullptr},
        {L"\\\\server\\share\\r.txt", L"\\\\server\\share\\r.txt", nullptr},
        {L"\\\\.\\C:\\data\\r.txt", L"\\\\.\\C:\\data\\r.txt", nullptr},
        {L"\\\\?\\C:\\data\\r.txt", L"\\\\?\\C:\\data\\r.txt", nullptr},
        {L"\\\\?\\UNC\\server\\share\\r.txt", L"\\\\?\\UNC\\server\\share\\r.txt", nullptr},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\r.txt",
         L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\r.txt", nullptr},
        // The system's own prefix goes to the file as "\\?\" does.
        {L"\\??\\C:\\data\\r.txt", L"\\\\?\\C:\\data\\r.txt", nullptr},
        {L"\\??\\UNC\\server\\share\\r.txt", L"\\\\?\\UNC\\server\\share\\r.txt", nullptr},
        // A stream part: on NTFS "::$DATA" is the file itself.
        {L"C:\\data\\s.txt::$DATA", L"", kStream},
        {L"C:\\data\\s.txt:alt", L"", kStream},
        {L"C:\\data\\s.txt:alt:$DATA", L"", kStream},
        {L"\\\\server\\share\\s.txt:alt", L"", kStream},
        {L"\\\\.\\C:\\data\\s.txt::$DATA", L"", kStream},
        {L"\\\\?\\C:\\data\\s.txt::$DATA", L"", kStream},
        {L"\\??\\C:\\data\\s.txt::$DATA", L"", kStream},
        {L"C:\\data:alt\\r.txt", L"", kStream},
        // An extended path is written as it stands, while its full path is
        // resolved: only one that resolving leaves alone is written.
        {L"\\\\?\\C:\\data/r.txt", L"", kLiteral},
        {L"\\\\?\\C:\\other\\..\\data\\r.txt", L"", kLiteral},
        {L"\\\\?\\C:\\data\\.\\r.txt", L"", kLiteral},
        {L"\\\\?\\C:\\data\\\\r.txt", L"", kLiteral},
        {L"\\\\?\\C:\\data\\r.txt.", L"", kLiteral},
        {L"\\\\?\\C:\\data.\\r.txt", L"", kLiteral},
        {L"\\\\?\\C:\\data\\r.txt ", L"", kLiteral},
        {L"\\??\\C:\\other\\..\\data\\r.txt", L"", kLiteral},
        {L"\\\\?\\", L"", kLiteral},
        // No file on a drive, share or volume.
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\r.txt", L"", kDevice},
        {L"\\??\\GLOBALROOT\\??\\C:\\data\\r.txt", L"", kDevice},
        {L"\\\\.\\PhysicalDrive0", L"", kDevice},
        {L"\\\\.\\pipe\\reports", L"", kDevice},
        {L"\\\\?\\C:", L"", kDevice},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}", L"", kDevice},
        {L"\\\\?\\UNC\\server", L"", kDevice},
    };
    for (const OutputCase& c : cases) {
        const OutputPath output = output_path(c.given);
        EXPECT_EQ(output.path, c.path) << str::to_utf8(c.given);
        if (c.refusal == nullptr)
            EXPECT_EQ(output.refusal, "") << str::to_utf8(c.given);
        else
            EXPECT_NE(output.refusal.find(c.refusal), std::string::npos)
                << str::to_utf8(c.given) << ": " << output.refusal;
    }
}

// A stream part after a drive-relative or relative name is found in the
// full path too, the drive's own colon apart.
TEST(OutputPath, RelativeNamesAreTakenFromTheirFullPath) {
    EXPECT_EQ(output_path(L"s.txt::$DATA").path, L"");
    EXPECT_NE(output_path(L"C:s.txt:alt").refusal.find(kStream), std::string::npos);
    const OutputPath plain = output_path(L"sub\\..\\r.txt");
    EXPECT_EQ(plain.refusal, "");
    EXPECT_TRUE(plain.path.ends_with(L"\\r.txt")) << str::to_utf8(plain.path);
    EXPECT_EQ(plain.path.find(L".."), std::wstring::npos) << str::to_utf8(plain.path);
}

}  // namespace
