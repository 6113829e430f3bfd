/*
 * Wraps the selection in a row view and a task factory, both gone once the call returns.
 */
#include "bgd/selection_content_pass.h"

#include "bgd/bgd_queue.h"
#include "bgd/content_task_factory.h"
#include "bgd/selection_pass_rows.h"

void enqueueSelectionContentPass(BgdQueue& queue, ItemSelection& selection, ContentHashContext context,
                                 int32_t configuredThreads) {
    // Set before the factory receives the context; the caller's own copy stays unchanged.
    context.queue = &queue;
    SelectionPassRows rows(selection);
    SelectionTaskFactory factory(selection, context);
    queue.enqueueContentPass(rows, factory, configuredThreads);
}
