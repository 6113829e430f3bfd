/*
 * Writes a comparison report to a stream as HTML, in one forward pass and with no page built in
 * memory. The folder and the line version follow the same path: html_head opens the document and
 * leaves the body open, the summary and the table or a "nothing to list" sentence come next, and
 * html_footer closes what the head opened. The pieces must therefore be written in this order. put
 * sends bytes as they are and suits literals and markup, while put_escaped passes text through
 * html_escape first. The status functions pick class names that have to match the rules of the
 * style sheet.
 */
#include "report/html_report.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "util/str.h"
#include "util/visible_text.h"
#include "util/utf8_repair.h"

namespace {

// The count 38 has to follow the number of literals: one literal too many does not compile, one
// too few leaves an empty view that is written as a blank line. A rule may run over several
// entries, as ":root" does over the first three, because html_head puts a line break after each
// entry and CSS takes it as blank space between declarations.
constexpr std::array<std::string_view, 38> kStyleSheet = {
    ":root{color-scheme:light dark;--bg:#ffffff;--fg:#1b1b1b;--muted:#5a5a5a;",
    "--line:#d8d8d8;--head:#f2f2f2;--eq:#ffffff;--df:#fff4d6;--uv:#f0eaff;",
    "--nc:#f3f3f3;--lo:#ffe4e4;--ro:#e2f2e2;--accent:#2b5f9e;}",
    "@media (prefers-color-scheme:dark){:root{--bg:#1e1e1e;--fg:#e6e6e6;",
    "--muted:#a0a0a0;--line:#3a3a3a;--head:#2a2a2a;--eq:#1e1e1e;--df:#4a3d18;",
    "--uv:#382f52;--nc:#2c2c2c;--lo:#4d2626;--ro:#25401f;--accent:#7bb0ee;}}",
    "body{background:var(--bg);color:var(--fg);margin:0;padding:1.5rem;",
    "font-family:Segoe UI,system-ui,sans-serif;font-size:14px;}",
    "h1{font-size:1.3rem;margin:0 0 .3rem 0;}",
    "h2{font-size:1.05rem;margin:1.4rem 0 .4rem 0;}",
    ".meta{color:var(--muted);margin:0 0 1rem 0;}",
    ".meta dl{display:grid;grid-template-columns:max-content 1fr;gap:.15rem .8rem;",
    "margin:.5rem 0;}",
    ".meta dt{font-weight:600;}",
    ".meta dd{margin:0;word-break:break-all;}",
    ".notes{margin:.4rem 0 0 0;padding-left:1.1rem;}",
    ".sum span{display:inline-block;margin:0 1.2rem .3rem 0;}",
    ".sum b{font-weight:600;}",
    ".scroll{overflow-x:auto;}",
    "table{border-collapse:collapse;width:100%;font-size:13px;}",
    "th,td{border:1px solid var(--line);padding:.25rem .5rem;text-align:left;",
    "vertical-align:top;}",
    "th{background:var(--head);position:sticky;top:0;}",
    "td.num{text-align:right;white-space:nowrap;color:var(--muted);}",
    "td.date{white-space:nowrap;}",
    "td.path{word-break:break-all;}",
    "tr.eq{background:var(--eq);} tr.df{background:var(--df);}",
    "tr.uv{background:var(--uv);} tr.lo{background:var(--lo);}",
    "tr.nc{background:var(--nc);} tr.ne{background:var(--uv);}",
    "tr.ro{background:var(--ro);}",
    "td.st{white-space:nowrap;font-weight:600;}",
    ".tag{font-size:11px;border:1px solid var(--line);border-radius:3px;",
    "padding:0 .25rem;margin-left:.3rem;color:var(--muted);}",
    "pre{margin:0;font-family:Consolas,Menlo,monospace;font-size:12.5px;",
    "white-space:pre-wrap;word-break:break-all;}",
    "footer{color:var(--muted);margin-top:1.5rem;font-size:12px;}",
    "@media print{body{padding:0;}th{position:static;}",
    "tr{break-inside:avoid;}}",
};

// Both views point at string literals, so a RowLook can be returned and copied freely. Neither
// text is escaped when written, so both must stay free of markup characters.
struct RowLook {
    std::string_view rowClass;
    std::string_view statusText;
};

// Each class needs a "tr." rule in kStyleSheet, or the row loses its colour. The switch has no
// default, which lets a compiler warn when a status is added; a value outside the enumeration
// falls through to a plain row marked "?".
RowLook entry_look(ReportEntryStatus status) {
    switch (status) {
    case ReportEntryStatus::Identical: return {"eq", "identical"};
    case ReportEntryStatus::Different: return {"df", "different"};
    case ReportEntryStatus::Unverified: return {"uv", "unverified"};
    case ReportEntryStatus::NotCompared: return {"nc", "not compared"};
    case ReportEntryStatus::OnlyLeft: return {"lo", "only left"};
    case ReportEntryStatus::OnlyRight: return {"ro", "only right"};
    case ReportEntryStatus::NotEntered: return {"ne", "not entered"};
    }
    return {"eq", "?"};
}

// Identical leaves the switch and shares the last return with values outside the enumeration, so
// an unknown status gives an uncoloured row.
std::string_view line_class(ReportLineStatus status) {
    switch (status) {
    case ReportLineStatus::Different: return "df";
    case ReportLineStatus::OnlyLeft: return "lo";
    case ReportLineStatus::OnlyRight: return "ro";
    case ReportLineStatus::Identical: break;
    }
    return "eq";
}

// An unformatted write of exactly size() bytes: the view needs no terminating NUL, and width or
// fill settings of the stream have no effect.
void put(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void put_escaped(std::ostream& out, std::string_view text) {
    put(out, report::html_escape(text));
}

// `closing` must end the <b> and the <span> opened here and carries the label between them: a
// count of 3 with "</b> different</span>" gives "<span><b>3</b> different</span>". It is written
// unescaped.
void put_count(std::ostream& out, uint64_t count, std::string_view closing) {
    put(out, "<span><b>");
    put(out, std::to_string(count));
    put(out, closing);
}

// `archiveFormat`: the format of the side's archive, named in the member's tag.
void folder_side_cells(std::ostream& out, const ReportSide& side, const std::string& archiveFormat) {
    put(out, "<td class=\"path\">");
    // A blank that ends a name would vanish from the page.
    put_escaped(out, str::visible_name_ends(report::path_text(side)));
    // The tag stays inside the path cell, so each side fills exactly three cells, absent or not.
    // With the status cell this makes the seven columns of the table's heading.
    if (side.present && side.inArchive) {
        put(out, "<span class=\"tag\">in ");
        put_escaped(out, report::archive_label(archiveFormat));
        put(out, "</span>");
    }
    put(out, "</td><td class=\"num\">");
    put_escaped(out, report::size_text(side));
    put(out, "</td><td class=\"date\">");
    put_escaped(out, side.modifiedLocal);
    put(out, "</td>");
}

void line_side_cells(std::ostream& out, int32_t number, const std::string& text) {
    put(out, "<td class=\"num\">");
    // A number of 0 or less means that there is no line number on this side; the cell stays but is
    // empty, which keeps the columns in place.
    if (number > 0)
        put(out, std::to_string(number));
    put(out, "</td><td><pre>");
    put_escaped(out, text);
    put(out, "</pre></td>");
}

}  // namespace

namespace report {

// Walks the text one UTF-8 character at a time. For example, the bytes 'a', '<', 0xFF become
// "a&lt;" followed by U+FFFD. Both kinds of quote are replaced, so the result also fits inside an
// attribute value. The reserved size is only a starting point, since entities are longer than the
// characters they replace.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = str::valid_utf8_length(text, at);
        if (length == 0) {
            // A page declared UTF-8 holds nothing else.
            out += str::kUtf8Replacement;
            // Moving on by one byte lets the next valid character be found again: 0xE2 0x82
            // followed by '<' gives two replacement characters and then "&lt;", so the '<' is not
            // swallowed by the broken sequence.
            ++at;
            continue;
        }
        // No byte of a multi-byte UTF-8 character is an ASCII value, so none can be a markup
        // character and the whole sequence is copied at once.
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        // The index moves on here, before the cases run, so no case may advance it again.
        switch (const char c = text[at++]) {
        case '\t': out += "    "; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A page may hold no NUL: it shows as the window shows it.
        case '\0': out += str::shown_nul; break;
        default: out += c; break;
        }
    }
    return out;
}

// Returns with <body> open; the caller adds its content and ends with html_footer. The charset
// declaration stands before the title, so that a browser knows the encoding before it meets text
// from the model.
void html_head(std::ostream& out, const ReportModel& model) {
    put(out,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    put_escaped(out, model.title);
    put(out, "</title>\n<style>\n");
    for (const std::string_view line : kStyleSheet) {
        put(out, line);
        put(out, "\n");
    }
    put(out, "</style>\n</head>\n<body>\n<h1>");
    put_escaped(out, model.title);
    put(out, "</h1>\n<div class=\"meta\"><dl>\n<dt>Left</dt><dd>");
    // Escaping comes last, so that whatever visible_name_ends puts into the label is escaped as
    // well.
    put_escaped(out, str::visible_name_ends(root_label(model.leftRoot, model.leftArchive)));
    put(out, "</dd>\n<dt>Right</dt><dd>");
    put_escaped(out, str::visible_name_ends(root_label(model.rightRoot, model.rightArchive)));
    put(out, "</dd>\n");
    if (!model.createdLocal.empty()) {
        put(out, "<dt>Created</dt><dd>");
        put_escaped(out, model.createdLocal);
        put(out, "</dd>\n");
    }
    put(out, "</dl>\n");
    // The list is written only when it has an item, so that no empty <ul> takes up its margin.
    if (!model.notes.empty()) {
        put(out, "<ul class=\"notes\">\n");
        for (const std::string& note : model.notes) {
            put(out, "<li>");
            put_escaped(out, note);
            put(out, "</li>\n");
        }
        put(out, "</ul>\n");
    }
    put(out, "</div>\n");
}

// Closes <body> and <html> from html_head, so nothing may be written after it. Without a version
// the blank before it is left out too.
void html_footer(std::ostream& out, const ReportModel& model) {
    put(out, "<footer>Generated by Corvanta");
    if (!model.version.empty()) {
        put(out, " ");
        put_escaped(out, model.version);
    }
    put(out, "</footer>\n</body>\n</html>\n");
}

// The summary prints the counters of the report and does not count the listed rows, so both have
// to be filled by whoever builds the report. The first five counts appear even at zero; the last
// four only when they say something.
void html_folder_body(std::ostream& out, const FolderReport& report) {
    html_head(out, report);
    put(out, "<p class=\"sum\">");
    put_count(out, report.total, "</b> items compared</span>");
    put_count(out, report.different, "</b> different</span>");
    put_count(out, report.onlyLeft, "</b> only left</span>");
    put_count(out, report.onlyRight, "</b> only right</span>");
    put_count(out, report.identical, "</b> identical</span>");
    if (report.unverified != 0)
        put_count(out, report.unverified, "</b> unverified</span>");
    if (report.notCompared != 0)
        put_count(out, report.notCompared, "</b> not compared (same size, contents not read)</span>");
    if (report.notEntered != 0)
        put_count(out, report.notEntered, fmt::format("</b> not entered ({})</span>", not_entered_text(report)));
    if (report.renamed != 0)
        put_count(out, report.renamed, "</b> renamed/moved</span>");
    put(out, "</p>\n");

    if (report.entries.empty()) {
        put(out, "<p>No entries to list.</p>\n");
    } else {
        put(out,
            "<div class=\"scroll\"><table>\n<thead><tr><th>Status</th>"
            "<th>Left</th><th>Size</th><th>Modified</th><th>Right</th><th>Size</th><th>Modified</th>"
            "</tr></thead>\n<tbody>\n");
        // The class and status text come from literals and go out unescaped. The archive format is
        // taken from the report, one for each side, and not from the entry.
        for (const ReportEntry& entry : report.entries) {
            const RowLook look = entry_look(entry.status);
            put(out, "<tr class=\"");
            put(out, look.rowClass);
            put(out, "\"><td class=\"st\">");
            put(out, look.statusText);
            if (entry.renamed)
                put(out, "<span class=\"tag\">renamed</span>");
            put(out, "</td>");
            folder_side_cells(out, entry.left, report.leftArchiveFormat);
            folder_side_cells(out, entry.right, report.rightArchiveFormat);
            put(out, "</tr>\n");
        }
        put(out, "</tbody>\n</table></div>\n");
    }
    html_footer(out, report);
}

void html_line_body(std::ostream& out, const LineReport& report) {
    html_head(out, report);
    put(out, "<p class=\"sum\">");
    put_count(out, report.total, "</b> lines compared</span>");
    put_count(out, report.different, "</b> changed</span>");
    put_count(out, report.onlyLeft, "</b> only left</span>");
    put_count(out, report.onlyRight, "</b> only right</span>");
    put_count(out, report.identical, "</b> identical</span>");
    put(out, "</p>\n");

    // `listed` decides between sentence and table before a row is visited, so it must agree with
    // what for_each_listed_line hands out: at 0 the rows are not visited at all.
    if (report.listed == 0) {
        put(out, "<p>No lines to list.</p>\n");
    } else {
        put(out,
            "<div class=\"scroll\"><table>\n<thead><tr><th>#</th><th>Left</th><th>#</th><th>Right</th>"
            "</tr></thead>\n<tbody>\n");
        // Each visited row is written straight away, with two cells for each side to match the
        // four headings.
        for_each_listed_line(report, [&out](const ReportLine& line) {
            put(out, "<tr class=\"");
            put(out, line_class(line.status));
            put(out, "\">");
            line_side_cells(out, line.leftLine, line.leftText);
            line_side_cells(out, line.rightLine, line.rightText);
            put(out, "</tr>\n");
        });
        put(out, "</tbody>\n</table></div>\n");
    }
    html_footer(out, report);
}

}  // namespace report
