#pragma once
// A folder side against a file side: the folder's entries in display order
// listed row by row beside the file's lines, every row a difference.
#include "settings/compare_settings.h"

class BaseItem;
class DiffTable;
class StatusIO;

// False when aborted.
bool listFolderBesideFile(BaseItem& left, BaseItem& right, DiffTable& table, const CompareSettings& settings,
                          StatusIO& status);
