/*
 * Writes a comparison report to a stream as JSON, putting the punctuation down by hand instead of
 * building a tree. json_head opens the root object and ends after a comma, the folder or line body
 * adds the summary and the array of rows, and close_rows ends both the array and the root object.
 * The calls must keep that order, since each piece relies on the commas and brackets left by the
 * one before. Keys and status names are literals written directly; texts from the model go through
 * put_string, which adds the quotes around json_escape.
 */
#include "report/json_report.h"

#include <string_view>

#include "util/utf8_repair.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// JSON forbids the characters below this value inside a string unless they are escaped.
constexpr unsigned char kFirstNonControl = 0x20;

void put(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void put_string(std::ostream& out, std::string_view text) {
    put(out, "\"");
    put(out, report::json_escape(text));
    put(out, "\"");
}

// Empty text becomes null, so a reader cannot tell an empty value from a missing one. Where an
// empty string has a meaning of its own, such as the text of a line, put_string is used instead.
void put_optional(std::ostream& out, std::string_view text) {
    if (text.empty())
        put(out, "null");
    else
        put_string(out, text);
}

void put_bool(std::ostream& out, bool value) {
    put(out, value ? "true" : "false");
}

// std::to_string gives bare digits, while operator<< could add digit grouping from a locale set on
// the stream and so break the JSON number.
void put_number(std::ostream& out, uint64_t value) {
    put(out, std::to_string(value));
}

// These names are values that other programs read, so changing one changes the format. The caller
// writes them between quotes without escaping; a value outside the enumeration gives "unknown" and
// the document stays valid.
std::string_view entry_status_name(ReportEntryStatus status) {
    switch (status) {
    case ReportEntryStatus::Identical: return "identical";
    case ReportEntryStatus::Different: return "different";
    case ReportEntryStatus::Unverified: return "unverified";
    case ReportEntryStatus::NotCompared: return "notCompared";
    case ReportEntryStatus::OnlyLeft: return "onlyLeft";
    case ReportEntryStatus::OnlyRight: return "onlyRight";
    case ReportEntryStatus::NotEntered: return "notEntered";
    }
    return "unknown";
}

std::string_view line_status_name(ReportLineStatus status) {
    switch (status) {
    case ReportLineStatus::Identical: return "identical";
    case ReportLineStatus::Different: return "different";
    case ReportLineStatus::OnlyLeft: return "onlyLeft";
    case ReportLineStatus::OnlyRight: return "onlyRight";
    }
    return "unknown";
}

// Starts with a comma, so it can only follow a member already written; that is why "total" is
// written separately first. For "files" and 3 it writes `, "files": 3`.
void put_counter(std::ostream& out, std::string_view name, uint64_t value) {
    put(out, ", \"");
    put(out, name);
    put(out, "\": ");
    put_number(out, value);
}

// Opens the array of rows; `rowKey` is "entries" or "lines".
void open_rows(std::ostream& out, std::string_view rowKey) {
    put(out, "  \"");
    put(out, rowKey);
    put(out, "\": [");
}

// The comma goes before each row but the first, because the writer does not know which row is the
// last and JSON allows no trailing comma.
void row_separator(std::ostream& out, bool first) {
    put(out, first ? "\n    " : ",\n    ");
}

// Ends the root object too, so it must be the last call. Without rows the bracket closes on the
// line where it opened, giving `"entries": []`.
void close_rows(std::ostream& out, bool empty) {
    put(out, empty ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace

namespace report {

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below; the cast prevents that.
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            switch (byte) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte < kFirstNonControl) {
                    out += "\\u00";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0xF];
                } else {
                    out += static_cast<char>(byte);
                }
                break;
            }
            ++at;
            continue;
        }
        const size_t length = str::valid_utf8_length(text, at);
        // One replacement for one byte, then a new attempt at the next byte, so valid text after a
        // broken sequence survives.
        if (length == 0) {
            out += str::kUtf8Replacement;
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

// Leaves the root object open and ends with a comma, so the caller has to write at least one more
// key. The notes of the model appear under "options", as an empty array when there are none.
void json_head(std::ostream& out, const ReportModel& model) {
    put(out, "{\n  \"corvanta\": {\"version\": ");
    put_optional(out, model.version);
    put(out, ", \"reportVersion\": 1},\n  \"kind\": ");
    put_optional(out, model.kind);
    put(out, ",\n  \"created\": ");
    put_optional(out, model.createdUtc);
    put(out, ",\n  \"left\": {\"root\": ");
    put_optional(out, model.leftRoot);
    put(out, ", \"archive\": ");
    put_bool(out, model.leftArchive);
    put(out, "},\n  \"right\": {\"root\": ");
    put_optional(out, model.rightRoot);
    put(out, ", \"archive\": ");
    put_bool(out, model.rightArchive);
    put(out, "},\n  \"options\": [");
    bool first = true;
    for (const std::string& note : model.notes) {
        if (!first)
            put(out, ", ");
        first = false;
        put_string(out, note);
    }
    put(out, "],\n");
}

void json_side(std::ostream& out, const ReportSide& side) {
    // An absent side is null as a whole, which tells it apart from a present one whose dates are
    // unknown: there only the date members are null.
    if (!side.present) {
        put(out, "null");
        return;
    }
    put(out, "{\"path\": ");
    put_string(out, path_text(side));
    put(out, ", \"size\": ");
    put_number(out, side.size);
    put(out, ", \"directory\": ");
    put_bool(out, side.directory);
    put(out, ", \"modified\": ");
    put_optional(out, side.modified);
    put(out, ", \"modifiedLocal\": ");
    put_optional(out, side.modifiedLocal);
    put(out, ", \"inArchive\": ");
    put_bool(out, side.inArchive);
    put(out, "}");
}

// Two kinds of absence: without `present` the whole side is null, while a number of 0 or less only
// makes "line" null. A present side with number 0 and text "x" gives {"line": null, "text": "x"}.
void json_line_side(std::ostream& out, bool present, int32_t number, const std::string& text) {
    if (!present) {
        put(out, "null");
        return;
    }
    put(out, "{\"line\": ");
    if (number > 0)
        put(out, std::to_string(number));
    else
        put(out, "null");
    put(out, ", \"text\": ");
    put_string(out, text);
    put(out, "}");
}

// All counters are written, zero or not, so a reader finds the same keys in every folder report.
void json_folder_body(std::ostream& out, const FolderReport& report) {
    json_head(out, report);
    put(out, "  \"summary\": {\"total\": ");
    put_number(out, report.total);
    put_counter(out, "different", report.different);
    put_counter(out, "onlyLeft", report.onlyLeft);
    put_counter(out, "onlyRight", report.onlyRight);
    put_counter(out, "identical", report.identical);
    put_counter(out, "unverified", report.unverified);
    put_counter(out, "notCompared", report.notCompared);
    put_counter(out, "notEntered", report.notEntered);
    put_counter(out, "renamed", report.renamed);
    put_counter(out, "folders", report.folders);
    put_counter(out, "files", report.files);
    put_counter(out, "listed", report.listed);
    put(out, "},\n");
    open_rows(out, "entries");
    bool first = true;
    for (const ReportEntry& entry : report.entries) {
        row_separator(out, first);
        first = false;
        put(out, "{\"status\": \"");
        put(out, entry_status_name(entry.status));
        put(out, "\", \"directory\": ");
        put_bool(out, entry.directory);
        put(out, ", \"renamed\": ");
        put_bool(out, entry.renamed);
        put(out, ", \"left\": ");
        json_side(out, entry.left);
        put(out, ", \"right\": ");
        json_side(out, entry.right);
        put(out, "}");
    }
    close_rows(out, report.entries.empty());
}

void json_line_body(std::ostream& out, const LineReport& report) {
    json_head(out, report);
    put(out, "  \"summary\": {\"total\": ");
    put_number(out, report.total);
    put_counter(out, "different", report.different);
    put_counter(out, "onlyLeft", report.onlyLeft);
    put_counter(out, "onlyRight", report.onlyRight);
    put_counter(out, "identical", report.identical);
    put_counter(out, "listed", report.listed);
    put(out, "},\n");
    open_rows(out, "lines");
    bool first = true;
    // The lambda holds `first` by reference because the flag has to outlive a single row: it
    // places the commas, and after the visit it is still true only if no row came, which is what
    // close_rows needs to know.
    for_each_listed_line(report, [&out, &first](const ReportLine& line) {
        row_separator(out, first);
        first = false;
        put(out, "{\"status\": \"");
        put(out, line_status_name(line.status));
        put(out, "\", \"left\": ");
        // Presence follows from the status and not from the text, so an empty line that exists on
        // this side is written as "" and not as null.
        json_line_side(out, line.status != ReportLineStatus::OnlyRight, line.leftLine, line.leftText);
        put(out, ", \"right\": ");
        json_line_side(out, line.status != ReportLineStatus::OnlyLeft, line.rightLine, line.rightText);
        put(out, "}");
    });
    close_rows(out, first);
}

}  // namespace report
