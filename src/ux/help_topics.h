#pragma once
// The help topics the program asks for by name. The help window's table maps
// every topic to its page; the dialogs name their own and their controls'.

namespace help_topic {
constexpr int Start = 2;
constexpr int Description = 5;
constexpr int SelectFiles = 29;
constexpr int SaveModifications = 30;
constexpr int DirectoryOptions = 52;
constexpr int IgnoreDate = 53;
constexpr int IgnoreTime = 54;
constexpr int IgnoreCase = 55;
constexpr int IgnoreSize = 56;
constexpr int IgnoreSingles = 57;
constexpr int IgnoreDir = 58;
constexpr int LookInSubfolders = 59;
constexpr int MaxSubfolderLevel = 60;
constexpr int DirectorySorting = 61;
constexpr int SortByTime = 63;
constexpr int SortByName = 65;
constexpr int SortByType = 67;
constexpr int SortByDir = 69;
constexpr int SortBySize = 71;
constexpr int Comparison = 72;
constexpr int IgnoreSpaces = 73;
constexpr int IgnoreBlanks = 74;
constexpr int ExpandTabs = 75;
constexpr int CaseInsensitive = 76;
constexpr int TabSize = 77;
constexpr int MarginLines = 78;
constexpr int Colors = 80;
constexpr int DetectRenames = 87;
constexpr int Sync = 92;
constexpr int Converters = 94;
constexpr int Report = 95;
}  // namespace help_topic
