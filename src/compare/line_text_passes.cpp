#include "compare/line_text_passes.h"

#include "compare/block_slider.h"
#include "compare/change_pairer.h"

bool runLineTextPasses(DiffItem& left, DiffItem& right, DiffTable& table, StatusIO& status, bool ignoreCase,
                       int64_t pairingLimit) {
    BlockSlider slider(table, left, right, status);
    if (!slider.run())
        return false;
    ChangePairer pairer(table, left, right, ignoreCase, status, pairingLimit);
    return pairer.run();
}
