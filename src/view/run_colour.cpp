/*
 * Maps a run kind to text colour, badge flag and fill through one switch. The screen and print
 * variants both go through it; they differ in the plain colour they pass in and, for print, in
 * what is overwritten afterwards.
 */
#include "view/run_colour.h"

#include "view/status_segment.h"

namespace {

constexpr COLORREF LabelColour = RGB(74, 80, 89);
constexpr COLORREF SecondaryColour = RGB(95, 102, 115);
constexpr COLORREF GreenColour = RGB(30, 122, 52);
constexpr COLORREF OrangeColour = RGB(160, 74, 8);
constexpr COLORREF BlueColour = RGB(29, 111, 184);
constexpr COLORREF PurpleColour = RGB(122, 62, 161);
constexpr COLORREF RedColour = RGB(192, 57, 43);
constexpr COLORREF GreyBadgeText = RGB(58, 65, 73);
constexpr COLORREF GreyBadgeBackground = RGB(226, 229, 234);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);

}  // namespace

RunColour runColour(uint8_t kind, COLORREF plainText) {
    using namespace run_kind;
    switch (kind) {
    // A single value sets only the text colour: badge stays false and fill empty, as the member
    // defaults have them.
    case Label: return {LabelColour};
    case Secondary:
    case Unverified: return {SecondaryColour};
    case Identical:
    case AddedBlocks: return {GreenColour};
    case Different:
    case ChangedBlocks:
    case SidesDiffer: return {OrangeColour};
    case LeftOnly:
    case Accent: return {BlueColour};
    case RightOnly: return {PurpleColour};
    case RemovedBlocks: return {RedColour};
    case GreyBadge: return {GreyBadgeText, true, GreyBadgeBackground};
    case BlueBadge: return {White, true, BlueColour};
    case GreenBadge: return {White, true, GreenColour};
    default: return {plainText};
    }
}

RunColour runColour(uint8_t kind) {
    // The system colour is read at each call, so a changed one is picked up by the next call.
    return runColour(kind, GetSysColor(COLOR_BTNTEXT));
}

RunColour printedRunColour(uint8_t kind) {
    // The badge flag is kept from the table, so a printed badge is still laid out with its
    // padding; only text and fill are reset.
    RunColour colour = runColour(kind, Black);
    colour.text = Black;
    colour.fill.reset();
    return colour;
}
