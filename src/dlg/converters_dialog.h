#pragma once
// "Converters": edits a copy of the converter rules. One rule at a time is
// edited in the fields below the list; OK never drops edited fields
// silently, and no way of adding a rule goes past what the settings keep.
#include <cstdint>
#include <string_view>
#include <vector>

#include "conv/converter_rule.h"
#include "dlg/dialog.h"
#include "ux/help_topics.h"

// The timeout field as a rule stores it: 30 when empty, else its leading
// number clamped to 1..3600 (no number of digits wraps around).
int32_t parse_converter_timeout(std::string_view text);
// The rule's line in the list.
std::string converter_rule_line(const ConverterRule& rule);

class ConvertersDialog : public Dialog {
public:
    static constexpr uint16_t kTemplateId = 16;
    static constexpr int kListId = 281;
    static constexpr int kNameId = 282;
    static constexpr int kMasksId = 283;
    static constexpr int kCommandId = 284;
    static constexpr int kTimeoutId = 285;
    static constexpr int kEnabledId = 286;
    static constexpr int kAddId = 287;
    static constexpr int kApplyId = 288;
    static constexpr int kDeleteId = 289;
    static constexpr int kMoveUpId = 290;
    static constexpr int kMoveDownId = 291;
    static constexpr int kHelpTopic = help_topic::Converters;
    static constexpr int32_t kDefaultTimeout = 30;

    ConvertersDialog(Window* owner, std::vector<ConverterRule> rules);
    ~ConvertersDialog() override;

    int onInitDialog() override;
    int onCommand(int id, int notifyCode) override;
    int helpTopic() override { return kHelpTopic; }

    ConverterRule readFields() const;
    // False after a warning box.
    bool validateRule(const ConverterRule& rule);
    // The OK check: false keeps the dialog open.
    bool commitPending();
    void fillList(int selection);
    void showRule(int index);
    void clearFields();
    void moveSelected(int delta);

    const std::vector<ConverterRule>& rules() const noexcept { return rules_; }
    std::vector<ConverterRule> takeRules() { return std::move(rules_); }

private:
    int selection() const;
    // False after the warning that the list is full.
    bool roomForAnother();

    std::vector<ConverterRule> rules_;
    ConvertersDialog* previousLive_ = nullptr;
};
