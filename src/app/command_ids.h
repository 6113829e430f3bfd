#pragma once
// Menu and accelerator commands, also sent between the program's windows.
// Plain defines: the resource compiler reads this file too.

#define IDM_EXIT 101
#define IDM_SELECT_FILES 103
#define IDM_SAVE_MODIFICATIONS 104
#define IDM_SWAP_SIDES 105
#define IDM_BACK_TO_OVERVIEW 106
#define IDM_CLOSE 109
#define IDM_REFRESH 110
#define IDM_NEXT_FILES 111
#define IDM_PREVIOUS_FILES 112
#define IDM_COPY 113
#define IDM_PASTE 114
#define IDM_CLEAR 115
#define IDM_UNDO 116
#define IDM_COMPARE_AGAIN 117
#define IDM_PRINT 118
#define IDM_DIRECTORY_OPTIONS 121
#define IDM_FILE_OPTIONS 122
#define IDM_FONTS 123
#define IDM_FIND 126
#define IDM_FIND_NEXT 127
#define IDM_GOTO_LINE 128
#define IDM_BINARY_COMPARISON 129
#define IDM_FIND_PREVIOUS 130
#define IDM_COLORS 131
#define IDM_SPLIT_LEFT 141
#define IDM_SPLIT_RIGHT 142
#define IDM_SPLIT_SCREEN 143
#define IDM_CENTER_SEPARATOR 144
#define IDM_HIDE_MATCHING 145
#define IDM_TOP 146
#define IDM_BOTTOM 147
#define IDM_ADJUST_COLUMNS 148
#define IDM_AUTO_ADJUST_COLUMNS 149
#define IDM_NEXT_DIFFERENCE 150
#define IDM_PREVIOUS_DIFFERENCE 151
#define IDM_SCROLL_LEFT 152
#define IDM_SCROLL_RIGHT 153
#define IDM_LINE_START 154
#define IDM_LINE_END 155
#define IDM_LINE_NUMBERS 168
#define IDM_INLINE_DIFFERENCES 169
#define IDM_HELP_DESCRIPTION 202
#define IDM_HELP_INDEX 211
#define IDM_HELP_SEARCH 212
#define IDM_ABOUT 219
#define IDM_REVERIFY 260
#define IDM_CLEAR_HASH_CACHE 261
#define IDM_REDO 262
#define IDM_SYNCHRONIZE 263
#define IDM_CONVERTERS 264
#define IDM_UNCONVERTED_VIEW 265
#define IDM_CHECK_UPDATES 266
#define IDM_AUTO_UPDATE_CHECK 267
#define IDM_EXPORT_REPORT 268

// The private window messages; WM_APP + 1 is the background queue's wake-up
// (gui/bgd_progress_message.h).
#define WM_APP_UPDATE_RESULT (WM_APP + 2)
// The file-change check owed since the focus came back during a command.
#define WM_APP_FOCUS_CHECK (WM_APP + 3)
