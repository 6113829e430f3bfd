/*
 * Runs three passes over the same table in a fixed order: sliding, pairing, then settling equal
 * rows. When either of the first two returns false, the later ones do not run.
 */
#include "compare/line_text_passes.h"

#include "compare/block_slider.h"
#include "compare/change_pairer.h"
#include "compare/equal_rows.h"

bool runLineTextPasses(DiffItem& left, DiffItem& right, DiffTable& table, StatusIO& status, bool ignoreCase,
                       int64_t pairingLimit) {
    BlockSlider slider(table, left, right, status);
    if (!slider.run())
        return false;
    ChangePairer pairer(table, left, right, ignoreCase, status, pairingLimit);
    if (!pairer.run())
        return false;
    // The pairing puts the most alike lines together, equal ones too.
    settleEqualRows(left, right, table);
    return true;
}
