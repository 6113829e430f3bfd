// Settling one folder row at once, on the UI thread.
#include "bgd/bgd_queue.h"
#include "bgd/content_task_factory.h"
#include "compare/item_selection.h"
#include "gui/diff_window.h"

bool DiffWindow::verifyRowNow(ItemSelection& selection, int64_t row) {
    DiffTable& table = selection.table();
    if (row < 0 || row >= table.rowCount())
        return false;
    const auto index = static_cast<int32_t>(row);
    if ((table.rows[static_cast<size_t>(index)].loadFlags() & RowFlags::ContentPending) == 0)
        return false;
    const RowKey key = table.rowKey(index);
    // A queued or running task of the row finishes here first.
    if (queue_->settleRowNow(key))
        return true;
    SelectionTaskFactory factory(selection, ContentHashContext{nullptr, nullptr, nullptr});
    std::optional<RowTasks> tasks = factory.tasksFor(index, key, false);
    if (!tasks)
        return false;
    for (std::unique_ptr<BgdTask>& task : tasks->tasks)
        task->execute();
    return true;
}
