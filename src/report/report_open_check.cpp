/*
 * Judges a file by the lower-cased last extension of its name, so "a.html.exe" counts as ".exe"
 * and is refused, like a name without one.
 */
#include "report/report_open_check.h"

#include <cwctype>
#include <string>

namespace report {

bool opens_when_written(const std::filesystem::path& file) {
    std::wstring extension = file.filename().extension().wstring();
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return extension == L".html" || extension == L".htm" || extension == L".txt" || extension == L".json";
}

}  // namespace report
