#pragma once
// Answers the program's message boxes from a script, in order, and keeps what
// each box said. A box past the script gets the answer for the rest: Cancel
// unless the test says otherwise, so that a question nobody expected stops
// whatever asked it.
#include <windows.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "gui/message_box.h"

namespace testing_support {

class ScriptedBoxes {
public:
    explicit ScriptedBoxes(std::vector<int> answers, int afterScript = IDCANCEL)
        : answers_(answers.begin(), answers.end()) {
        previous_ = win::set_message_box_answerer(
            [this, afterScript](HWND, std::string_view text, std::string_view, UINT style) {
                texts.emplace_back(text);
                styles.push_back(style);
                if (answers_.empty())
                    return afterScript;
                const int answer = answers_.front();
                answers_.pop_front();
                return answer;
            });
    }
    ~ScriptedBoxes() { win::set_message_box_answerer(previous_); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    // Answers of the script no box took.
    size_t unused() const { return answers_.size(); }
    // Every text, each in brackets, for a failure message.
    std::string joined() const {
        std::string all;
        for (const std::string& text : texts)
            all += "[" + text + "]";
        return all;
    }

    std::vector<std::string> texts;
    std::vector<UINT> styles;

private:
    std::deque<int> answers_;
    win::MessageBoxAnswerer previous_;
};

}  // namespace testing_support
