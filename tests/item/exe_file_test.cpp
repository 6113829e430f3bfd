/*
 * Checks how an executable file is turned into text rows: its version information, one value a
 * row, then a hash of its content. The files are prebuilt DLLs, the program itself, or small PE,
 * NE and LE images written to a temporary folder, many with one field overwritten. The
 * table-driven file tests go two ways over the same file: readVersionInfo with describeVersionInfo
 * gives the version lines, and ExeFile::load must give those lines plus the hash row. Where the
 * version resource cannot be read, the hash row must still be there. The last tests compare the
 * program with a copy changed by one byte and load a file that is no program.
 */
#include "item/exe_file.h"

#include <windows.h>
#include <xxhash.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "file/resource_language.h"
#include "file/version_info.h"
#include "item/item_factory.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PeImage;
using testing_support::put_le16;
using testing_support::put_le32;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// A status sink for calls that need one; load takes its address, analyze takes it by reference.
StatusIO& quiet() { return NullStatusIO::instance(); }

// Builds the expected hash row from the file's bytes with its own call to xxHash, so that
// ExeFile's row is checked against a second computation. The text is 14 characters of label, 16
// upper-case hex digits padded with zeros and the terminator, 31 in all, so a longer label needs a
// larger buffer than 32.
std::string hashLineOf(const fs::path& path) {
    const std::string bytes = read_file(path);
    char text[32];
    snprintf(text, sizeof(text), "Content Hash: %016llX",
             static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
    return text;
}

// Loads the file with default settings and returns its rows. A failed load is recorded by
// EXPECT_TRUE but does not stop the caller, which then goes on to compare whatever rows the item
// holds.
std::vector<std::string> loadedRows(const fs::path& path) {
    ExeFile file;
    EXPECT_TRUE(file.load(path, CompareSettings{}, &quiet()));
    return file.rows();
}

// Each DLL brings out a different subtype row: a driver's, a font's and a virtual device's, whose
// subtype is shown as an eight-digit hex ID instead of a name.
TEST(VersionInfo, TheFixedInformationIsNamedByItsTables) {
    struct DllCase {
        const wchar_t* dll;
        std::vector<std::string> lines;
    };
    // The lines are compared in order. String values come first and appear only if the resource
    // has them, so the driver's list starts at its file version. Fixed values follow, with the
    // subtype row between file type and flags; a file without flags still has a flags row,
    // "(none)".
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
        // The hash is computed at run time because the DLLs' bytes can change with each build,
        // while their version lines do not.
        rows.push_back(hashLineOf(c.dll));
        EXPECT_EQ(loadedRows(c.dll), rows);
    }
}

// Fills a VersionInfo by hand, with no file behind it, to reach values that the DLLs do not carry.
TEST(VersionInfo, TablesCoverEveryNamedValueAndUnknownOnes) {
    VersionInfo info;
    info.valid = true;
    info.targetOs = 0x40004;
    info.fileType = 3;
    info.fileSubtype = 13;
    // The six lowest bits, all set, must give six names in bit order.
    info.flags = 0x3F;
    const std::vector<std::string> lines = describeVersionInfo(info);
    // With no strings set, rows 0 and 1 are the two versions, row 2 the target system, row 3 the
    // file type, row 4 the subtype and row 5 the flags. A string set above would shift all these
    // indexes.
    EXPECT_EQ(lines[2], "Target OS: Windows NT");
    EXPECT_EQ(lines[4], "Driver Subtype: (unknown)");
    EXPECT_EQ(lines[5], "Flags: Debug, Pre-release, Patched, Private build, Info inferred, Special build");
    // The subtype is still 13 here, but a file type without a name has no subtype row, which
    // leaves five rows where there were six.
    info.fileType = 6;
    EXPECT_EQ(describeVersionInfo(info)[3], "File Type: (unknown)");
    EXPECT_EQ(describeVersionInfo(info).size(), 5u);
}

// Each case changes one field of a small image. A version resource that
// does not lie wholly in the file's sections, claims more than a
// VS_VERSIONINFO can hold or lacks its fixed information gives no version
// information; a block or string whose lengths pass its bounds is read only
// within them.
TEST(VersionInfo, ACraftedVersionResourceIsReadWithinItsBoundsOrNotAtAll) {
    const std::vector<std::string> whole = {
        "Company: Tallowen",     "Product: Corvanta",      "File Version: 1.2.3.4", "Product Version: 5.6.7.8",
        "Target OS: Windows NT", "File Type: Application", "Flags: (none)"};
    // Drops the company and product, the only two rows that come from the string block; the five
    // left come from the fixed information.
    const std::vector<std::string> withoutStrings(whole.begin() + 2, whole.end());
    const std::vector<std::string> none;
    // Empty lines mean that no version information may be found. The kind defaults to Executable
    // because most damage to the resource's data leaves the file a program with a version entry;
    // the cases that differ name their kind.
    struct CraftCase {
        const char* what;
        bool sixtyFourBit;
        std::function<void(PeImage&)> craft;
        std::vector<std::string> lines;
        FileItemKind kind = FileItemKind::Executable;
    };
    // These four helpers return a function that overwrites one field later, once the case's own
    // image exists. The numbers are captured by value since the helper has returned by then.
    const auto data = [](uint32_t rva) {
        return [rva](PeImage& image) { put_le32(image.bytes, image.dataEntryRvaAt, rva); };
    };
    const auto size = [](uint32_t bytes) {
        return [bytes](PeImage& image) { put_le32(image.bytes, image.dataEntrySizeAt, bytes); };
    };
    // In a version block three 16-bit fields stand right before the key: the block's length, the
    // value's length and the type. The value's length is therefore 4 bytes before the key and the
    // block's length, set by the next helper, 6. The captured key is only a view, which holds
    // because the callers pass string literals.
    const auto valueLength = [](std::u16string_view key, uint16_t length) {
        return [key, length](PeImage& image) {
            put_le16(image.bytes, testing_support::offset_of_key(image.bytes, key) - 4, length);
        };
    };
    const auto blockLength = [](std::u16string_view key, uint16_t length) {
        return [key, length](PeImage& image) {
            put_le16(image.bytes, testing_support::offset_of_key(image.bytes, key) - 6, length);
        };
    };
    // The wrapping case starts 16 bytes below 4 GiB, so adding a size of 16 or more in 32 bits
    // gives a small end that would pass a plain check against a limit. The entry leading back to
    // the root has only the directory flag set, hence offset 0, the root itself, where a reader
    // that follows it must still come to an end. An overlong string is cut at its bounds and reads
    // as before, whereas an overlong string block is dropped and the fixed information kept.
    // Binary is expected where the way to the version entry is broken.
    const CraftCase cases[] = {
        {"as written", true, [](PeImage&) {}, whole},
        {"a 32-bit image", false, [](PeImage&) {}, whole},
        {"data outside the image", true, data(0x7FFFF000), none},
        {"data whose end wraps", true, data(0xFFFFFFF0), none},
        {"data before its section", true, data(0x0F00), none},
        {"a size of 256 MiB", true, size(0x10000000), none},
        {"a size of 4 GiB", true, size(0xFFFFFFFF), none},
        {"a size past the section", true, size(0x1000), none},
        {"a size too small for a version resource", true, size(8), none},
        {"a section whose raw data ends inside the resource", true,
         [](PeImage& image) { put_le32(image.bytes, image.sectionRawSizeAt, 0x100); }, none},
        {"a file that ends inside the resource", true,
         [](PeImage& image) { image.bytes.resize(image.resourceAt + 64); }, none},
        {"a section table past the file's end", true,
         [](PeImage& image) { put_le16(image.bytes, image.sectionCountAt, 0xFFFF); }, none, FileItemKind::Binary},
        {"a type entry leading back to the root", true,
         [](PeImage& image) { put_le32(image.bytes, image.typeEntryDataAt, IMAGE_RESOURCE_DATA_IS_DIRECTORY); }, none,
         FileItemKind::Binary},
        {"a resource longer than its data", true, blockLength(u"VS_VERSION_INFO", 0xFFFF), none},
        {"fixed information without its signature", true,
         [](PeImage& image) { put_le32(image.bytes, image.resourceAt + 40, 0); }, none},
        {"a last string of 65535 characters", true, valueLength(u"ProductName", 0xFFFF), whole},
        {"a first string of 65535 characters", true, valueLength(u"CompanyName", 0xFFFF), whole},
        {"a block longer than the one holding it", true, blockLength(u"StringFileInfo", 0xFFF0), withoutStrings},
    };
    TempFolder folder;
    for (const CraftCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case keeps one case's damage out of the next; the file itself is
        // overwritten under the same name.
        PeImage image = testing_support::pe_image_with_version_resource(
            testing_support::sample_version_resource(u"Tallowen", u"Corvanta"), c.sixtyFourBit);
        c.craft(image);
        const fs::path file = folder.path() / L"crafted.dll";
        write_file(file, image.bytes);
        const VersionInfo info = readVersionInfo(file);
        EXPECT_EQ(info.valid, !c.lines.empty());
        if (info.valid) {
            EXPECT_EQ(describeVersionInfo(info), c.lines);
        }
        std::vector<std::string> rows = c.lines;
        rows.push_back(hashLineOf(file));
        EXPECT_EQ(loadedRows(file), rows);
        EXPECT_EQ(fileItemKind(file, "crafted.dll"), c.kind);
    }
}

// A resource in several languages is read in the one the system's version
// API loads: neutral, the user's interface language, the system's, US
// English, else the first listed. The languages are listed as a resource
// compiler sorts them, so the first is rarely the one.
TEST(VersionInfo, OfSeveralLanguagesTheOneTheSystemWouldLoadIsRead) {
    // The low 10 bits of a language are its primary language and the bits above its sublanguage.
    // 0x0C07 and 0x0407 both have primary language 7, so Austrian German can fall back to German;
    // 0x0809 has primary language 9, which alone is kEnglish.
    constexpr uint16_t kArabic = 0x0401;
    constexpr uint16_t kGerman = 0x0407;
    constexpr uint16_t kAustrianGerman = 0x0C07;
    constexpr uint16_t kJapanese = 0x0411;
    constexpr uint16_t kEnglish = 0x0009;  // without a sublanguage
    constexpr uint16_t kBritishEnglish = 0x0809;
    constexpr uint16_t kUsEnglish = 0x0409;
    constexpr uint16_t kNeutral = 0x0000;
    // Gives each listed language its own product name, so that the product read tells which
    // resource was chosen. The Arabic name also checks the conversion to UTF-8: its four
    // characters become the eight bytes expected in the last case.
    const auto productIn = [](uint16_t language) {
        switch (language) {
        case kArabic: return std::u16string(u"\u0648\u0627\u064A\u0646");
        case kGerman: return std::u16string(u"Deutsch");
        case kJapanese: return std::u16string(u"Nihongo");
        case kEnglish: return std::u16string(u"English");
        case kUsEnglish: return std::u16string(u"US English");
        default: return std::u16string(u"Neutral");
        }
    };
    struct LanguageCase {
        const char* what;
        std::vector<uint16_t> listed;
        ResourceLanguages preferred;
        const char* product;
    };
    // The preferred pair is the user's language, then the system's. Japanese is never listed, so
    // it stands for a preference that finds nothing and passes the choice on to the next step. In
    // the neutral case the preferred Arabic is listed too and must still lose.
    const LanguageCase cases[] = {
        {"the user's language", {kArabic, kGerman, kUsEnglish}, {kGerman, kJapanese}, "Deutsch"},
        {"the user's language by its default sublanguage", {kArabic, kGerman, kUsEnglish}, {kAustrianGerman, kJapanese},
         "Deutsch"},
        {"the user's language without a sublanguage first", {kEnglish, kUsEnglish}, {kBritishEnglish, kJapanese},
         "English"},
        {"the system's language", {kArabic, kGerman, kUsEnglish}, {kJapanese, kGerman}, "Deutsch"},
        {"US English", {kArabic, kGerman, kUsEnglish}, {kJapanese, kJapanese}, "US English"},
        {"neutral before all", {kNeutral, kArabic, kUsEnglish}, {kArabic, kArabic}, "Neutral"},
        {"else the first", {kArabic, kGerman}, {kJapanese, kJapanese}, "\xD9\x88\xD8\xA7\xD9\x8A\xD9\x86"},
    };
    TempFolder folder;
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<testing_support::LanguageResource> resources;
        for (const uint16_t language : c.listed)
            resources.push_back({language, testing_support::sample_version_resource(u"Tallowen", productIn(language))});
        const fs::path file = folder.path() / L"languages.dll";
        write_file(file, testing_support::pe_image_with_version_resources(resources).bytes);
        const VersionInfo info = readVersionInfo(file, c.preferred);
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.product, c.product);
    }
    // A named entry is no language.
    EXPECT_EQ(chooseResourceLanguage({0x80000010, kGerman}, {kJapanese, kJapanese}), 0u);
    // The result is an index into the list. In the check above nothing matches and the first entry
    // is taken although it is a named one; here German matches at index 1, past a named entry
    // whose low bits equal US English.
    EXPECT_EQ(chooseResourceLanguage({0x80000409, kGerman}, {kGerman, kGerman}), 1u);
}

// Loaded as an item, the file is read in this system's own languages.
TEST(ExecutableFile, AResourceInSeveralLanguagesShowsTheOneOfThisSystem) {
    const ResourceLanguages system = systemResourceLanguages();
    // A first language that none of this system's choices names.
    uint16_t first = 0x0401;
    // Compares primary languages, since a resource can be chosen by these alone, and rules out
    // English because US English is a fallback. The three candidates have different primary
    // languages and the system can rule out at most two, so one is always found.
    for (const uint16_t candidate : {uint16_t{0x0401}, uint16_t{0x0411}, uint16_t{0x0419}})
        if (PRIMARYLANGID(candidate) != PRIMARYLANGID(system.userInterface) &&
            PRIMARYLANGID(candidate) != PRIMARYLANGID(system.system) && PRIMARYLANGID(candidate) != LANG_ENGLISH) {
            first = candidate;
            break;
        }
    TempFolder folder;
    const fs::path file = folder.path() / L"kernel.dll";
    // The wanted resource is second, so a reader that simply took the first would show "Other".
    write_file(file, testing_support::pe_image_with_version_resources(
                         {{first, testing_support::sample_version_resource(u"Tallowen", u"Other")},
                          {system.userInterface, testing_support::sample_version_resource(u"Tallowen", u"Wine")}})
                         .bytes);
    const std::vector<std::string> rows = loadedRows(file);
    // Stops the test before rows[1] is read from a list too short for it; row 0 is the company.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "Product: Wine");
}

// A 16-bit driver or font (NE) and a virtual device driver (LE) carry their
// version resource in the 16-bit form; it is read within the same bounds as
// a PE image's, and a file whose resource fails them shows its content hash
// alone.
TEST(VersionInfo, ASixteenBitFileShowsItsVersionReadWithinItsBounds) {
    const std::vector<std::string> font = {
        "Company: Tallowen", "Product: Schrift",     "File Version: 1.2.3.4", "Product Version: 5.6.7.8",
        "Target OS: DOS + Win16", "File Type: Font", "Font Subtype: Raster",  "Flags: (none)"};
    const std::vector<std::string> device = {
        "Company: Tallowen", "Product: Geraet", "File Version: 1.2.3.4", "Product Version: 5.6.7.8",
        "Target OS: DOS + Win16", "File Type: Virtual device (VxD)", "VxD ID: 0x00001234", "Flags: (none)"};
    const std::vector<std::string> none;
    // The last two arguments are file type and subtype: 4 and 1 show as a raster font, 5 and
    // 0x1234 as a virtual device with that number as its ID.
    const std::string fontResource = testing_support::sample_sixteen_bit_version_resource("Tallowen", "Schrift", 4, 1);
    const std::string deviceResource =
        testing_support::sample_sixteen_bit_version_resource("Tallowen", "Geraet", 5, 0x1234);
    // Both helpers build an image, let the case damage it and return the bytes at once, so the
    // table below holds finished files rather than functions to run later. Taking std::function
    // with a named image type is what lets the cases write their lambdas with auto&.
    const auto ne = [&fontResource](uint16_t shift, const std::function<void(testing_support::NeImage&)>& craft) {
        testing_support::NeImage image = testing_support::ne_image_with_version_resource(fontResource, shift);
        craft(image);
        return image.bytes;
    };
    const auto le = [&deviceResource](const std::function<void(testing_support::LeImage&)>& craft) {
        testing_support::LeImage image = testing_support::le_image_with_version_resource(deviceResource);
        craft(image);
        return image.bytes;
    };
    struct SixteenBitCase {
        const char* what;
        const wchar_t* name;
        std::string bytes;
        std::vector<std::string> lines;
        FileItemKind kind = FileItemKind::Executable;
    };
    // An NE file gives a resource's offset and length in units of 2 to the power of the shift.
    // With a shift of 4 the offset 0xFFF0 means byte 1,048,320, far past this small file; with 9
    // the unit is 512 bytes, so a rounded-up length may pass the file's end although the resource
    // itself is whole, and it must still be read. A shift of 40 exceeds the width of a 32-bit
    // number. The two cases that change the type number leave no version resource to find and so
    // expect Binary; a damaged version resource still counts as Executable.
    const SixteenBitCase cases[] = {
        {"a font", L"font.fon", ne(4, [](auto&) {}), font},
        {"a driver whose resource's rounded length passes the file's end", L"display.drv",
         ne(9, [](auto&) {}), font},
        {"an NE resource past the file's end", L"font.fon",
         ne(4, [](auto& image) { put_le16(image.bytes, image.versionOffsetAt, 0xFFF0); }), none},
        {"an NE shift past any file", L"font.fon",
         ne(4, [](auto& image) { put_le16(image.bytes, image.shiftAt, 40); }), none},
        {"an NE version type of more names than its table", L"font.fon",
         ne(4, [](auto& image) { put_le16(image.bytes, image.versionCountAt, 0xFFFF); }), none},
        {"an NE resource longer than its entry", L"font.fon",
         ne(4, [](auto& image) { put_le16(image.bytes, image.resourceAt, 0xFF00); }), none},
        {"an NE file cut inside its resource", L"font.fon",
         ne(4, [](auto& image) { image.bytes.resize(image.resourceAt + 40); }), none},
        {"an NE file without a version resource", L"font.fon",
         ne(4, [](auto& image) { put_le16(image.bytes, image.versionCountAt - 2, 0x8008); }), none,
         FileItemKind::Binary},
        {"a virtual device driver", L"device.vxd", le([](auto&) {}), device},
        {"an LE resource past the file's end", L"device.vxd",
         le([](auto& image) { put_le32(image.bytes, image.resourceOffsetAt, 0x7FFFFFF0); }), none},
        {"an LE resource longer than the header says", L"device.vxd",
         le([](auto& image) { put_le32(image.bytes, image.resourceLengthAt, 40); }), none},
        {"an LE resource of another type", L"device.vxd",
         le([](auto& image) { put_le16(image.bytes, image.headerAt + 1, 6); }), none, FileItemKind::Binary},
    };
    TempFolder folder;
    for (const SixteenBitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The name varies with the case because the kind is asked for with the file's name as well
        // as its path.
        const fs::path file = folder.path() / c.name;
        write_file(file, c.bytes);
        const VersionInfo info = readVersionInfo(file);
        EXPECT_EQ(info.valid, !c.lines.empty());
        if (info.valid) {
            EXPECT_EQ(describeVersionInfo(info), c.lines);
        }
        std::vector<std::string> rows = c.lines;
        rows.push_back(hashLineOf(file));
        EXPECT_EQ(loadedRows(file), rows);
        EXPECT_EQ(fileItemKind(file, str::path_to_utf8(c.name)), c.kind);
    }
}

TEST(ExecutableFile, TheProgramDescribesItsOwnVersionAndAChangedByteShowsOnlyInTheHash) {
    const fs::path program = CORVANTA_EXE;
    const std::vector<std::string> rows = loadedRows(program);
    // The compiler joins the version macro's text with ".0", so these rows follow the version
    // being built and need no change at a release.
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
    // Flipping one bit changes the byte whatever its value was. Offset 0x50 lies behind the
    // 64-byte DOS header, whose last field leads to the PE header, so the copy's resources are
    // still found.
    bytes[0x50] = static_cast<char>(bytes[0x50] ^ 0x20);
    write_file(copy, bytes);

    CompareSettings settings;
    ItemSelection pair(settings);
    const std::string left = str::path_to_utf8(program);
    const std::string right = str::path_to_utf8(copy);
    pair.setPaths(left, right, left, right);
    ASSERT_TRUE(pair.analyze(quiet())) << pair.errorText();
    std::vector<std::string> differing;
    // Collects the text of each row marked as different, from the left side or, where the row has
    // no line there, from the right.
    for (int32_t i = 0; i < pair.table().rowCount(); ++i)
        if ((pair.row(i)->flags & RowFlags::Different) != 0)
            differing.push_back(pair.lineText(i, 0).value_or(pair.lineText(i, 1).value_or("")));
    // Without this an empty list would let the loop below pass without checking anything, even if
    // the changed byte had gone unnoticed.
    ASSERT_FALSE(differing.empty());
    for (const std::string& text : differing)
        EXPECT_TRUE(text.starts_with("Content Hash: ")) << text;
}

// Being no program is not a failure: the load succeeds and gives the hash row alone. Only the file
// that does not exist makes load return false.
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
