#pragma once
// The mouse cursors the main window shows: the system's arrow, sizing arrows,
// text beam and hourglass, and the program's own drag and no-drop cursors.
enum class CursorKind { Arrow, SizeWestEast, SizeNorthSouth, TextBeam, Drag, NoDrop, Wait };
