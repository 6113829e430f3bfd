// Installer checks on real packages signed at build time: the hash, the
// signer names, the lock held while checked; the install key and the
// running copies.
#include "platform/windows/installer_trust_win.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "update/maker_name.h"
#include "update/update_fixtures.h"
#include "util/str.h"

namespace {

using testing_support::TempFolder;
using update_testing::fixture;

// Gives the same bytes for the same size on every run, so a failure can be repeated. The state
// wraps at 32 bits: the first step turns 12345 into 3554416254, whose top byte is 211. The top
// byte is used because the low bits of such a generator repeat after a few steps.
std::string make_bytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(Sha256Hex, AgreesWithTheSystemAroundTheReadSize) {
    TempFolder folder;
    // Covers an empty file, a single byte, the sizes just below, at and just above one read, and a
    // longer file whose size is not a round number, to catch a lost or doubled piece at the edge
    // of a read.
    for (size_t size : {size_t{0}, size_t{1}, update::kHashReadBytes - 1, update::kHashReadBytes,
                        update::kHashReadBytes + 1, size_t{1024 * 1024 + 7}}) {
        const std::string bytes = make_bytes(size);
        const std::filesystem::path path = folder.path() / "data.bin";
        testing_support::write_file(path, bytes);
        // Declared inside the loop so that its lock has ended before the next round writes
        // data.bin again.
        update::LockedFile file;
        ASSERT_TRUE(file.open(path.wstring()));
        EXPECT_EQ(update::sha256_hex(file), update_testing::system_sha256(bytes)) << size;
        // A second hash starts again from the beginning.
        EXPECT_EQ(update::sha256_hex(file), update_testing::system_sha256(bytes)) << size;
    }
    // A file that was not opened gives an empty string, unlike an open file of zero bytes, which
    // has a real hash.
    update::LockedFile closed;
    EXPECT_EQ(update::sha256_hex(closed), "");
}

TEST(SignerNames, OnlyTheMakersChainPasses) {
    const std::string maker = update::kMakerLegalName;
    // Filled in the order leaf name, leaf organisation, issuer name, issuer organisation, root
    // name.
    const update::SignerNames good{maker, maker, "Microsoft ID Verified CS EOC CA 01", "Microsoft Corporation",
                                   "Microsoft Identity Verification Root Certificate Authority 2020"};
    EXPECT_TRUE(update::is_makers_signer(good));
    struct Case {
        const char* what;
        void (*change)(update::SignerNames&);
    };
    // Apart from the last case, one name is changed at a time, so each refusal is due to that
    // name. The issuer is matched by the prefix "Microsoft ID Verified CS " with its blank, and
    // something must follow it: "CSX CA 01" lacks the blank and the bare prefix has no rest.
    // Comparisons respect case.
    const Case refused[] = {
        {"other leaf name", [](update::SignerNames& n) { n.leafCommonName = "Other Publisher"; }},
        {"other organisation", [](update::SignerNames& n) { n.leafOrganisation = "Other Publisher"; }},
        {"leaf name in other case", [](update::SignerNames& n) { str::to_upper_ascii(n.leafCommonName); }},
        {"issuer prefix alone", [](update::SignerNames& n) { n.issuerCommonName = "Microsoft ID Verified CS "; }},
        {"issuer prefix without its blank",
         [](update::SignerNames& n) { n.issuerCommonName = "Microsoft ID Verified CSX CA 01"; }},
        {"issuer in other case",
         [](update::SignerNames& n) { n.issuerCommonName = "microsoft ID Verified CS EOC CA 01"; }},
        {"issuer organisation", [](update::SignerNames& n) { n.issuerOrganisation = "Microsoft Corp"; }},
        {"root", [](update::SignerNames& n) { n.rootCommonName = "Microsoft ID Verified CS EOC CA 01"; }},
        {"root in other case",
         [](update::SignerNames& n) { str::to_upper_ascii(n.rootCommonName); }},
        {"empty names", [](update::SignerNames& n) { n = {}; }},
    };
    for (const Case& item : refused) {
        // A fresh copy for each case, so that changes do not add up.
        update::SignerNames names = good;
        item.change(names);
        EXPECT_FALSE(update::is_makers_signer(names)) << item.what;
    }
}

class VerifyInstaller : public testing::Test {
protected:
    static void SetUpTestSuite() { update_testing::trust_test_root(); }

    // A copy in a folder of the test, as a download would be.
    std::wstring copy_of(const std::string& name) {
        // The tests try to write, delete and move the package, so they work on a copy and leave
        // the shared fixture alone. Copying onto an existing file throws: a test can ask for the
        // same name again only after deleting the first copy.
        const std::filesystem::path target = folder_.path() / name;
        std::filesystem::copy_file(fixture(name), target);
        return target.wstring();
    }

    TempFolder folder_;
};

TEST_F(VerifyInstaller, ThePackageSignedByTheMakerPassesAndStaysLocked) {
    const std::wstring path = copy_of("new.msi");
    // verify_installer opens the package into this object and leaves it open on success. The lock
    // lasts as long as the object keeps the handle.
    update::LockedFile file;
    std::string error;
    ASSERT_TRUE(update::verify_installer(path, update_testing::system_sha256_of_file(path), file, error)) << error;
    EXPECT_TRUE(file.isOpen());

    // This handle would share reading and writing, so the refusal is due to the lock and not to
    // the sharing asked for here.
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // Read straight after the failed open, before another system call can replace the error code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    // Deleting and renaming both need delete access, which the held handle does not share.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".moved").c_str()));
    // Reading stays possible for others. This open shares reading alone, so it would fail if the
    // lock's own handle had write access.
    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);

    // After the close the same deletion works, which ties the refusals above to the lock.
    file.close();
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(VerifyInstaller, RefusesEveryPackageThatIsNotTheMakersAnnouncedFile) {
    const std::string originalHash = update_testing::system_sha256_of_file(fixture("new.msi"));
    struct Case {
        const char* package;
        bool originalHash;  // the feed's hash of new.msi instead of the package's own
        std::string expected;
    };
    const std::string changedHash = update_testing::system_sha256_of_file(fixture("new-changed.msi"));
    // The changed package is checked against the hash of new.msi and fails on the comparison. The
    // other two get their own correct hash, so they pass that step and are refused for their
    // signature: one has a valid signature with another name, the other has none.
    const Case cases[] = {
        {"new-changed.msi", true, "SHA-256 " + changedHash + " does not match the feed's " + originalHash},
        {"new-other.msi", false,
         "signed by \"Other Publisher\" (issuer \"Microsoft ID Verified CS Test CA 01\", root "
         "\"Microsoft Identity Verification Root Certificate Authority 2020\")"},
        {"new-unsigned.msi", false, "signature not valid (0x800B0100)"},
    };
    for (const Case& item : cases) {
        const std::wstring path = copy_of(item.package);
        const std::string hash = item.originalHash ? originalHash : update_testing::system_sha256_of_file(path);
        update::LockedFile file;
        std::string error;
        EXPECT_FALSE(update::verify_installer(path, hash, file, error)) << item.package;
        EXPECT_EQ(error, item.expected) << item.package;
        // A refused package is not left locked. The deletion below confirms it on the file itself,
        // and the caller can clear the download away.
        EXPECT_FALSE(file.isOpen()) << item.package;
        EXPECT_TRUE(DeleteFileW(path.c_str())) << item.package;
    }
}

TEST_F(VerifyInstaller, RefusesTheMakersNamesWithoutTheRootInTheirChain) {
    const std::wstring path = copy_of("new-no-root.msi");
    update::LockedFile file;
    std::string error;
    EXPECT_FALSE(update::verify_installer(path, update_testing::system_sha256_of_file(path), file, error));
    EXPECT_FALSE(error.empty());
    // Under Wine the chain simply ends at the issuer, so the issuer's name appears in the place of
    // the root and the text can be compared. Elsewhere the test asks for some error and leaves its
    // wording open.
    if (testing_support::running_under_wine()) {
        EXPECT_EQ(error, "signed by \"" + std::string(update::kMakerLegalName) +
                             "\" (issuer \"Microsoft ID Verified CS Test CA 01\", root \"Microsoft ID Verified CS "
                             "Test CA 01\")");
    }
}

TEST_F(VerifyInstaller, AFileHeldForWritingOrMissingIsRefused) {
    const std::wstring path = copy_of("new.msi");
    const std::string hash = update_testing::system_sha256_of_file(path);
    {
        // The writer shares reading and writing, so it would let another reader in. The check
        // still fails, because its own open does not tolerate a handle with write access.
        const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        update::LockedFile file;
        std::string error;
        EXPECT_FALSE(update::verify_installer(path, hash, file, error));
        EXPECT_EQ(error, "cannot open the downloaded file");
        CloseHandle(writer);
    }
    update::LockedFile file;
    std::string error;
    // A missing file gives the same message as a file held by a writer; the caller cannot tell the
    // two apart.
    EXPECT_FALSE(update::verify_installer(path + L".none", hash, file, error));
    EXPECT_EQ(error, "cannot open the downloaded file");
    // The failed check left the object unopened. verify_signature notices this by itself and
    // replaces the earlier error text.
    EXPECT_FALSE(update::verify_signature(file, error));
    EXPECT_EQ(error, "file not open");
}

TEST(InstalledDir, ReadsOnlyAPlainStringInThe64BitView) {
    update_testing::InstallKeyOverride key;
    // Both registry views are emptied first, so an installation on the test machine cannot supply
    // a value.
    key.remove(KEY_WOW64_64KEY);
    key.remove(KEY_WOW64_32KEY);
    EXPECT_EQ(update::installed_dir(), std::nullopt);

    key.set(L"C:\\Program Files\\Corvanta\\", REG_SZ, KEY_WOW64_32KEY);
    EXPECT_EQ(update::installed_dir(), std::nullopt) << "the 32-bit view alone";

    key.set(L"C:\\Program Files\\Corvanta\\", REG_SZ, KEY_WOW64_64KEY);
    // The value comes back exactly as stored, with its trailing backslash, so callers must compare
    // it as a folder and not as text.
    EXPECT_EQ(update::installed_dir(), std::optional<std::wstring>(L"C:\\Program Files\\Corvanta\\"));

    // A value of the expanding type is refused outright and its variable is not resolved.
    key.set(L"%ProgramFiles%\\Corvanta", REG_EXPAND_SZ, KEY_WOW64_64KEY);
    EXPECT_EQ(update::installed_dir(), std::nullopt) << "REG_EXPAND_SZ";

    key.set(L"", REG_SZ, KEY_WOW64_64KEY);
    EXPECT_EQ(update::installed_dir(), std::nullopt) << "empty";

    // A value of 600 characters is refused and not cut short, since a shortened path could name
    // another folder.
    key.set(std::wstring(600, L'x'), REG_SZ, KEY_WOW64_64KEY);
    EXPECT_EQ(update::installed_dir(), std::nullopt) << "longer than the buffer";
}

TEST(RunningCopies, FindsAProgramRunningFromTheFolderHoweverItIsSpelled) {
    TempFolder installed;
    TempFolder elsewhere;
    const std::filesystem::path recorder(CORVANTA_UPDATE_RECORDER);
    // Both folders get the same program under the same file name, so the folder is the one thing
    // that tells the two processes apart.
    std::filesystem::copy_file(recorder, installed.path() / "Corvanta.exe");
    std::filesystem::copy_file(recorder, elsewhere.path() / "Corvanta.exe");
    const std::wstring folder = installed.path().wstring();

    EXPECT_TRUE(update::running_copies(folder + L"\\").empty());
    // With --wait the recorder keeps running after writing its record. The object is declared
    // after the folders and so is destroyed before them.
    testing_support::ChildProcess other(L"\"" + (elsewhere.path() / "Corvanta.exe").wstring() + L"\" --wait");
    ASSERT_TRUE(other.started());
    // Its record shows once it runs its own code.
    ASSERT_TRUE(update_testing::wait_for_record(elsewhere.path() / "Corvanta.exe.txt"));
    EXPECT_TRUE(update::running_copies(folder + L"\\").empty()) << "the same file run elsewhere";
    {
        testing_support::ChildProcess copy(L"\"" + (installed.path() / "Corvanta.exe").wstring() + L"\" --wait");
        ASSERT_TRUE(copy.started());
        ASSERT_TRUE(update_testing::wait_for_record(installed.path() / "Corvanta.exe.txt"));
        // The install folder may be stored with or without a trailing separator, so none, one and
        // two must all find the program. The result holds the file name without its path.
        for (const std::wstring& spelling : {folder, folder + L"\\", folder + L"\\\\"})
            EXPECT_EQ(update::running_copies(spelling), std::vector<std::wstring>{L"Corvanta.exe"})
                << str::to_utf8(spelling);
    }
}

TEST(RunningCopies, SameFolderIgnoresTrailingSeparatorsAndFailsClosed) {
    TempFolder folder;
    const std::wstring path = folder.path().wstring();
    EXPECT_TRUE(update::same_folder(path, path + L"\\"));
    EXPECT_TRUE(update::same_folder(path + L"\\", path + L"/."));
    EXPECT_FALSE(update::same_folder(path, path + L"\\missing"));
    // Even equal text is not enough: a folder that does not exist cannot be identified, so the
    // answer is no.
    EXPECT_FALSE(update::same_folder(path + L"\\missing", path + L"\\missing"));
    // Doubled separators before the file name are all dropped. The root of a drive keeps its
    // backslash, because "C:" alone means the current folder on that drive.
    EXPECT_EQ(update::parent_folder_of(L"C:\\a\\\\b.exe"), L"C:\\a");
    EXPECT_EQ(update::parent_folder_of(L"C:\\b.exe"), L"C:\\");
    EXPECT_EQ(update::file_name_of(L"C:\\a/b.exe"), L"b.exe");
}

}  // namespace
