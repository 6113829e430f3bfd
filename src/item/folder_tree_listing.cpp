/*
 * Copies the request's masks, opener and status into a stack context that the scan reaches by
 * pointer, then returns the scan's own result.
 */
#include "item/folder_tree_listing.h"

#include "file/parallel_scan.h"

bool listFolderTree(const FolderTreeRequest& request, std::vector<FFPtr>& output) {
    ScanContext context;
    context.includeMasks = request.includeMasks;
    context.excludeMasks = request.excludeMasks;
    context.openFind = request.openFind;
    context.status = request.status;
    ParallelScan scan(output, request.root.native(), request.levels, &context, request.threads);
    return scan.run();
}
