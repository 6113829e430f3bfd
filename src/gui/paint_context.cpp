/*
 * Binds or copies the inputs of one paint, then derives the search needle, the view flags and the
 * target's character width from them.
 */
#include "gui/paint_context.h"

#include "compare/item_selection.h"
#include "gui/device_context.h"
#include "gui/view_layout.h"
#include "util/str.h"

PaintContext::PaintContext(DeviceContext& target, const ViewMetrics& metrics, ItemSelection* model, RowCache& rowCache,
                           std::shared_ptr<ScopedFont> headerFont, int32_t firstColumn, const CompareSettings& settings,
                           const ColorScheme& colours, BgdQueue* queue, HashProgressMap* hashProgress,
                           const SearchHighlight& search, TickSource ticks)
    : target(target),
      metrics(metrics),
      model(model),
      rowCache(rowCache),
      headerFont(std::move(headerFont)),
      separatorX(metrics.separatorX),
      clientWidth(metrics.clientWidth),
      firstColumn(firstColumn),
      settings(settings),
      colours(colours),
      queue(queue),
      hashProgress(hashProgress),
      search(search),
      needle(search.text),
      ticks(std::move(ticks)),
      translucent(target.hdc()) {
    // Only needle is folded; the search member keeps the text as it was given.
    if (!search.matchCase)
        str::to_upper_ascii(needle);
    if (model != nullptr) {
        viewSide = model->viewSide();
        comparing = model->comparing();
        // During a comparison neither item is asked for its type, so folderView and
        // inlineDifferences stay false.
        if (!comparing) {
            const bool leftFolder = model->item(0).isFolderLike();
            const bool rightFolder = model->item(1).isFolderLike();
            folderView = leftFolder || rightFolder;
            // One folder-like side is enough for the folder view, but inline differences there
            // need isFolder() on both sides as well as the setting.
            inlineDifferences = (settings.flags & compare_flags::InlineDifferences) != 0 &&
                                (!folderView || (model->item(0).isFolder() && model->item(1).isFolder()));
        }
    }
    target.setAverageCharWidth(metrics.charWidth);
}

uint32_t PaintContext::now() const {
    return ticks ? ticks() : GetTickCount();
}
