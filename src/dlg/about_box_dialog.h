#pragma once
// The about box: name, version, legal notice and build of the program, and
// the button that opens the third-party notices shipped beside it.
#include <windows.h>

#include <filesystem>
#include <string>

#include "dlg/dialog.h"

// The notices file's name, beside the program file.
inline constexpr wchar_t kThirdPartyNoticesName[] = L"THIRD-PARTY-NOTICES.txt";

// Opens the notices from the program's folder with the shell; says so in a
// box when the file is missing or cannot be opened.
void open_third_party_notices(HWND owner);
// The same from a given folder; an empty folder counts as unknown.
void open_third_party_notices(HWND owner, const std::filesystem::path& folder);

class AboutBoxDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 2;
    static constexpr int kNameId = 173;
    static constexpr int kDescriptionId = 175;
    static constexpr int kVersionId = 172;
    static constexpr int kLegalId = 174;
    static constexpr int kBuildId = 176;
    static constexpr int kNoticesButtonId = 177;

    explicit AboutBoxDialog(Window* owner);
    ~AboutBoxDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;

    // The texts the box shows, as UTF-8.
    static std::string versionText();
    static std::string buildText();

    // Where the notices are looked for; the program's folder unless a test
    // sets another.
    std::filesystem::path noticesFolder;

private:
    AboutBoxDialog* previousLive_ = nullptr;
};
