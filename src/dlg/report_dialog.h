#pragma once
// The "Export Report" dialog: the file a report is written to, its format,
// whether identical rows are listed and whether the report is opened when
// written. The file's extension follows the chosen format.
#include <windows.h>
#include <commdlg.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dlg/dialog.h"
#include "report/report_model.h"
#include "ux/help_topics.h"

class ReportDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 17;
    static constexpr int kLeftLabelId = 298;
    static constexpr int kRightLabelId = 299;
    static constexpr int kHtmlId = 292;
    static constexpr int kTextId = 293;
    static constexpr int kJsonId = 301;
    static constexpr int kFileId = 295;
    static constexpr int kBrowseId = 296;
    static constexpr int kIncludeIdenticalId = 294;
    static constexpr int kOpenWhenWrittenId = 297;
    static constexpr int kDescriptionId = 300;
    static constexpr int kHelpTopic = help_topic::Report;
    // Characters the save-as browser may give back.
    static constexpr size_t kBrowseBufferChars = 1040;

    // The save-as browser; tests answer it in place of the system's.
    using SaveFileChooser = std::function<BOOL(OPENFILENAMEW& request)>;
    // Returns the previous chooser; an empty one restores GetSaveFileNameW.
    static SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);

    ReportDialog(Window* owner, bool folderComparison, std::string leftLabel, std::string rightLabel,
                 std::filesystem::path defaultFile);
    ~ReportDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }

    ReportFormat readFormat();
    void describeFormat();
    void fixExtension();
    void browse();
    bool accept();

    bool folderComparison;
    std::string leftLabel;
    std::string rightLabel;
    std::filesystem::path file;
    ReportFormat format = ReportFormat::Html;
    bool includeIdentical;
    bool openWhenWritten = true;

private:
    void checkFormat(ReportFormat shown);
    bool checked(int id);

    DialogItem html_{*this, kHtmlId};
    DialogItem text_{*this, kTextId};
    DialogItem json_{*this, kJsonId};
    DialogItem includeIdentical_{*this, kIncludeIdenticalId};
    DialogItem openWhenWritten_{*this, kOpenWhenWrittenId};
    ReportDialog* previousLive_ = nullptr;
};
