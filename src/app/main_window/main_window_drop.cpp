// Files dropped from the shell: two start a comparison of their own, one
// replaces the side it was dropped on.
#include <string>

#include "app/main_window/main_window.h"
#include "compare/item_selection.h"
#include "gui/disp_window.h"
#include "util/str.h"
#include "win/drop_handler.h"

void MainWindow::onDropFiles(const WinMsgContext& context) {
    DropHandler drop(reinterpret_cast<HDROP>(context.wParam));
    const DroppedPair dropped = drop.getFiles();
    if (!dropped.second.empty()) {
        openPair(dropped.first, dropped.second);
        return;
    }
    if (dropped.first.empty())
        return;
    ItemSelection& current = currentSelection();
    // The sides as they were given, as Refresh takes them: a compared
    // folder's item path has become its "*.*" pattern.
    std::string left = str::path_to_utf8(current.leftPath().path());
    std::string right = str::path_to_utf8(current.rightPath().path());
    const int32_t x = drop.getDropX();
    int32_t side = current.viewSide();
    if (side != 1 && side != 2)
        side = view_->metrics().separatorX < x ? 2 : 1;
    (side == 2 ? right : left) = dropped.first;
    openPair(left, right);
}
