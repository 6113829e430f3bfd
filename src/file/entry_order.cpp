/*
 * Orders folder entries by chains of three-way comparisons. A key picks its chain from one table,
 * each step of the chain picks a function from another, and the first nonzero result decides. The
 * four less-than functions all rest on that comparison: the descending ones swap the operands, and
 * those by partner first replace each entry by its partner. The pairing orders are chains of a
 * single step, so they run through the same loop.
 */
#include "file/entry_order.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string_view>

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

template <typename T>
int compareValues(T a, T b) {
    // Subtracting instead would wrap for unsigned values such as the string lengths compared
    // below.
    return (a > b) - (a < b);
}

// ASCII without the library call: sorts of long folder paths fold millions
// of characters.
wchar_t lower(wchar_t c) {
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
}

// Case-folded, shorter first when one is a prefix of the other.
int compareFolded(std::wstring_view a, std::wstring_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Equal units also fold alike, so only differing ones pay for the folding.
        if (a[i] == b[i])
            continue;
        const wchar_t la = lower(a[i]);
        const wchar_t lb = lower(b[i]);
        if (la != lb)
            return compareValues(la, lb);
    }
    return compareValues(a.size(), b.size());
}

// Code units, then length.
int compareExact(std::wstring_view a, std::wstring_view b) {
    // The library fixes only the sign of its result, not the size; this makes it -1, 0 or 1.
    return sign(a.compare(b));
}

// Case-folded first, exact only to break a tie, so that names equal but for
// case still have one fixed order.
int compareFoldedThenExact(std::wstring_view a, std::wstring_view b) {
    // Names repeat across folders: equal ones are common and need one pass.
    if (a == b)
        return 0;
    // README and readme tie when folded; the exact comparison then puts README first, as R (82) is
    // below r (114).
    const int folded = compareFolded(a, b);
    return folded != 0 ? folded : compareExact(a, b);
}

// Stem and extension by the path rules: the extension starts at the last dot,
// except for a leading dot and for "." and "..".
size_t extensionStart(std::wstring_view name) {
    if (name == L"." || name == L"..")
        return name.size();
    // The dot belongs to the extension: archive.tar.gz splits into archive.tar and .gz, while
    // .profile is all stem.
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring_view::npos || dot == 0 ? name.size() : dot;
}

// The view points into the entry's own path, so it must not outlive the entry or a change of its
// name.
std::wstring_view stemOf(const FF& entry) {
    const std::wstring_view name = entry.namePath.native();
    return name.substr(0, extensionStart(name));
}

std::wstring_view extensionOf(const FF& entry) {
    const std::wstring_view name = entry.namePath.native();
    return name.substr(extensionStart(name));
}

std::wstring_view parentPath(const FF& entry) {
    // An entry without a parent counts as lying in the empty path, which sorts before all others.
    return entry.parent ? std::wstring_view(entry.parent->relPath) : std::wstring_view();
}

int foldersFirst(const FF& a, const FF& b) {
    // Negated so that a folder gives 0 and a file 1, which puts the folder first.
    return compareValues(!a.isFolder(), !b.isFolder());
}

int bySize(const FF& a, const FF& b) {
    return compareValues(a.size, b.size);
}

int byDate(const FF& a, const FF& b) {
    return compareValues(a.date, b.date);
}

int byTime(const FF& a, const FF& b) {
    return compareValues(a.time, b.time);
}

int byStem(const FF& a, const FF& b) {
    return compareFoldedThenExact(stemOf(a), stemOf(b));
}

int byExtension(const FF& a, const FF& b) {
    return compareFoldedThenExact(extensionOf(a), extensionOf(b));
}

int byFolder(const FF& a, const FF& b) {
    // Entries of one folder share the parent pointer, which spares comparing the path; different
    // pointers may still lead to equal paths.
    if (a.parent == b.parent)
        return 0;
    return compareFoldedThenExact(parentPath(a), parentPath(b));
}

// The name leads and the folder follows, so entries of the same name from different folders become
// neighbours. A folder and a file with the same name and path are told apart last.
int comparePairExact(const FF& a, const FF& b) {
    if (const int names = compareExact(a.name, b.name))
        return names;
    if (a.parent != b.parent) {
        if (const int folders = compareExact(parentPath(a), parentPath(b)))
            return folders;
    }
    return foldersFirst(a, b);
}

// With name case ignored, Sub\a.txt and sub\a.txt are one path on Windows:
// the folder paths compare ignoring case too.
int comparePairIgnoreCase(const FF& a, const FF& b) {
    // A folder and a file whose names and paths differ at most in case tie here, as the kind is
    // not compared.
    if (const int names = compareFolded(a.name, b.name))
        return names;
    if (a.parent == b.parent)
        return 0;
    return compareFolded(parentPath(a), parentPath(b));
}

// Indexed by SortStep.
using Single = int (*)(const FF&, const FF&);
// The order must follow the values of SortStep. Slot 0 belongs to End, where the loop stops before
// any call.
constexpr Single kSteps[] = {nullptr, foldersFirst, byStem, byExtension,      byFolder,
                             byDate,  byTime,       bySize, comparePairExact, comparePairIgnoreCase};
// Catches a step added to only one side, though not two entries swapped.
static_assert(std::size(kSteps) == static_cast<size_t>(SortStep::PairIgnoreCase) + 1);

struct Chain {
    SortKey key;
    SortSteps steps;  // ends at the first End
};

using S = SortStep;
// Slots left out are zero, which is End, so the pairing chains stop after one step. The other
// chains fill all seven slots and hold no End.
constexpr Chain kChains[] = {
    {SortKey::Name, {S::FoldersFirst, S::Stem, S::Extension, S::Folder, S::Date, S::Time, S::Size}},
    {SortKey::Extension, {S::FoldersFirst, S::Extension, S::Stem, S::Folder, S::Date, S::Time, S::Size}},
    {SortKey::Date, {S::FoldersFirst, S::Date, S::Time, S::Stem, S::Extension, S::Folder, S::Size}},
    {SortKey::Size, {S::FoldersFirst, S::Size, S::Stem, S::Extension, S::Folder, S::Date, S::Time}},
    {SortKey::Folder, {S::Folder, S::FoldersFirst, S::Stem, S::Extension, S::Date, S::Time, S::Size}},
    {SortKey::PairExact, {S::PairExact}},
    {SortKey::PairIgnoreCase, {S::PairIgnoreCase}},
};

const Chain& chainOf(SortKey key) {
    const auto it =
        std::find_if(std::begin(kChains), std::end(kChains), [key](const Chain& chain) { return chain.key == key; });
    // An unknown key falls back to the first chain, so Name must stay at the front of the table.
    return it != std::end(kChains) ? *it : kChains[0];
}

bool descending(const FF& a, const FF& b, SortKey key) {
    // Mixed kinds are settled before the swap, which would otherwise put files first.
    if (a.isFolder() != b.isFolder())
        return a.isFolder();
    // Swapping the operands keeps ties false in both directions, as a strict weak ordering needs;
    // negating the ascending result would make them true.
    return compareBySortKey(b, key, a) < 0;
}

}  // namespace

const SortSteps& sortSteps(SortKey key) {
    return chainOf(key).steps;
}

int compareNamesFolded(std::wstring_view a, std::wstring_view b) {
    return compareFolded(a, b);
}

int compareNamesFoldedThenExact(std::wstring_view a, std::wstring_view b) {
    return compareFoldedThenExact(a, b);
}

std::wstring_view sortStem(const FF& entry) {
    return stemOf(entry);
}

std::wstring_view sortExtension(const FF& entry) {
    return extensionOf(entry);
}

std::wstring_view sortFolder(const FF& entry) {
    return parentPath(entry);
}

int compareBySortKey(const FF& a, SortKey key, const FF& b) {
    // By Name, a.txt against a.md ties on kind and on stem a, then .txt against .md gives 1; later
    // steps are not run.
    for (const SortStep step : sortSteps(key)) {
        if (step == SortStep::End)
            break;
        if (const int result = kSteps[static_cast<size_t>(step)](a, b))
            return result;
    }
    return 0;
}

bool lessAscending(const FFPtr& a, const FFPtr& b, SortKey key) {
    return compareBySortKey(*a, key, *b) < 0;
}

const FF& partnerOrSelf(const FFPtr& entry) {
    return entry->partner ? *entry->partner : *entry;
}

bool lessAscendingByPartner(const FFPtr& a, const FFPtr& b, SortKey key) {
    // Each side is replaced on its own, so an unpaired entry competes with its own values against
    // another's partner.
    return compareBySortKey(partnerOrSelf(a), key, partnerOrSelf(b)) < 0;
}

bool lessDescending(const FFPtr& a, const FFPtr& b, SortKey key) {
    return descending(*a, *b, key);
}

bool lessDescendingByPartner(const FFPtr& a, const FFPtr& b, SortKey key) {
    return descending(partnerOrSelf(a), partnerOrSelf(b), key);
}

EntryOrder entryOrder(SortKey key, bool descending, bool byPartner) {
    // The parameter hides the helper function of the same name inside this function.
    if (descending)
        return {byPartner ? lessDescendingByPartner : lessDescending, key};
    return {byPartner ? lessAscendingByPartner : lessAscending, key};
}
