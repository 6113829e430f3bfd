#pragma once
// Text for a console, a log or a plain-text report. A control character in a
// name would act on the terminal that shows it (a colour, a cleared screen, a
// moved cursor) or split a line in two, so each is written as "<XX>", its
// code in two upper-case hexadecimal digits: "<0A>" a line feed, "<09>" a
// tab, "<1B>" an escape. A Windows name cannot hold "<" or ">".
#include <string>
#include <string_view>

namespace str {

enum class TabsInText {
    Shown,  // a tab is "<09>": names, and the cells of a column
    Kept,   // a tab stays: the lines of a text file
};

// Valid UTF-8 (bytes that start no character become U+FFFD, as
// repair_utf8 does) with every C0 control (U+0000-U+001F), DEL (U+007F) and
// C1 control (U+0080-U+009F) written as "<XX>".
std::string visible_text(std::string_view text, TabsInText tabs = TabsInText::Shown);

// A path as a report shows it: a blank that ends one of its names (before a
// '\\' or '/', or at the end) written as "<20>", so that the folders "e " and
// "e" are told apart on the page; a dot that ends a name is seen as it is.
std::string visible_name_ends(std::string_view path);

}  // namespace str
