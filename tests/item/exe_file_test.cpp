#include "item/exe_file.h"

#include <xxhash.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "file/version_info.h"
#include "item/item_factory.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

StatusIO& quiet() { return NullStatusIO::instance(); }

std::string hashLineOf(const fs::path& path) {
    const std::string bytes = read_file(path);
    char text[32];
    snprintf(text, sizeof(text), "Content Hash: %016llX",
             static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return text;
}

std::vector<std::string> loadedRows(const fs::path& path) {
    ExeFile file;
    EXPECT_TRUE(file.load(path, CompareSettings{}, &quiet()));
    return file.rows();
}

TEST(VersionInfo, TheFixedInformationIsNamedByItsTables) {
    struct DllCase {
        const wchar_t* dll;
        std::vector<std::string> lines;
    };
    const DllCase cases[] = {
        {CORVANTA_DRIVER_DLL,
         {"File Version: 1.2.3.4", "Product Version: 5.6.7.8", "Target OS: Windows 32", "File Type: Device driver",
          "Driver Subtype: Versioned printer", "Flags: Debug, Pre-release"}},
        {CORVANTA_FONT_DLL,
         {"Product: Font Fixture", "File Version: 2.0.0.1", "Product Version: 2.0.0.1", "Target OS: Windows NT",
          "File Type: Font", "Font Subtype: TrueType", "Flags: (none)"}},
        {CORVANTA_VXD_DLL,
         {"Company: Treiber GmbH", "Orig. File: vxd.vxd", "File Version: 3.1.0.0", "Product Version: 3.1.0.0",
          "Target OS: (unknown)", "File Type: Virtual device (VxD)", "VxD ID: 0x00001234",
          "Flags: Patched, Special build"}},
    };
    for (const DllCase& c : cases) {
        SCOPED_TRACE(str::to_utf8(c.dll));
        const VersionInfo info = readVersionInfo(c.dll);
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(describeVersionInfo(info), c.lines);
        std::vector<std::string> rows = c.lines;
        rows.push_back(hashLineOf(c.dll));
        EXPECT_EQ(loadedRows(c.dll), rows);
    }
}

TEST(VersionInfo, TablesCoverEveryNamedValueAndUnknownOnes) {
    VersionInfo info;
    info.valid = true;
    info.targetOs = 0x40004;
    info.fileType = 3;
    info.fileSubtype = 13;
    info.flags = 0x3F;
    const std::vector<std::string> lines = describeVersionInfo(info);
    EXPECT_EQ(lines[2], "Target OS: Windows NT");
    EXPECT_EQ(lines[4], "Driver Subtype: (unknown)");
    EXPECT_EQ(lines[5], "Flags: Debug, Pre-release, Patched, Private build, Info inferred, Special build");
    info.fileType = 6;
    EXPECT_EQ(describeVersionInfo(info)[3], "File Type: (unknown)");
    EXPECT_EQ(describeVersionInfo(info).size(), 5u);
}

TEST(ExecutableFile, TheProgramDescribesItsOwnVersionAndAChangedByteShowsOnlyInTheHash) {
    const fs::path program = CORVANTA_EXE;
    const std::vector<std::string> rows = loadedRows(program);
    const std::vector<std::string> expected = {"Company: Tallowen",
                                               "Product: Corvanta",
                                               "Description: Corvanta file and folder comparison",
                                               "Orig. File: corvanta.exe",
                                               "File Version: " CORVANTA_VERSION ".0",
                                               "Product Version: " CORVANTA_VERSION ".0",
                                               "Target OS: Windows NT",
                                               "File Type: Application",
                                               "Flags: (none)",
                                               hashLineOf(program)};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(fileItemKind(program, "corvanta.exe"), FileItemKind::Executable);

    // One byte of the DOS stub, far from the resources.
    TempFolder folder;
    const fs::path copy = folder.path() / L"corvanta.exe";
    std::string bytes = read_file(program);
    bytes[0x50] = static_cast<char>(bytes[0x50] ^ 0x20);
    write_file(copy, bytes);

    CompareSettings settings;
    ItemSelection pair(settings);
    const std::string left = str::path_to_utf8(program);
    const std::string right = str::path_to_utf8(copy);
    pair.setPaths(left, right, left, right);
    ASSERT_TRUE(pair.analyze(quiet())) << pair.errorText();
    std::vector<std::string> differing;
    for (int32_t i = 0; i < pair.table().rowCount(); ++i)
        if ((pair.row(i)->flags & RowFlags::Different) != 0)
            differing.push_back(pair.lineText(i, 0).value_or(pair.lineText(i, 1).value_or("")));
    ASSERT_FALSE(differing.empty());
    for (const std::string& text : differing)
        EXPECT_TRUE(text.starts_with("Content Hash: ")) << text;
}

TEST(ExecutableFile, AFileWithoutVersionInformationStillShowsItsContentHash) {
    TempFolder folder;
    const fs::path data = folder.path() / L"data.dll";
    write_file(data, "not a program at all\n");
    EXPECT_FALSE(readVersionInfo(data).valid);
    EXPECT_EQ(loadedRows(data), std::vector<std::string>{hashLineOf(data)});

    ExeFile gone;
    EXPECT_FALSE(gone.load(folder.path() / L"gone.dll", CompareSettings{}, &quiet()));
}

}  // namespace
