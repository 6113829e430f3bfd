// The executor's renames: a file or folder moved to its new name through the
// handle that was checked, a case-only respelling, and a move across volumes
// made as a copy. A rename acts only on the file the comparison saw (its size,
// write time, index and change time, and its contents where they vouched for
// the rename), and is confirmed where it landed.
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "file/handle_changes.h"
#include "file/long_path.h"
#include "file/open_below.h"
#include "sync/held_contents.h"
#include "sync/path_case.h"
#include "sync/pending_deletions.h"
#include "sync/sync_executor.h"
#include "sync/sync_executor_parts.h"
#include "util/str.h"

namespace sync {

using namespace step_parts;

void SyncExecutor::renameFile(SyncResult& result, const SyncAction& step) {
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    if (!wellFormed(result, step, step.source, oldPath) || !wellFormed(result, step, step.target, newPath))
        return;
    const auto [newParent, newName] = split_last(step.target);
    const bool confirmContents = step.hashExpected;
    Entry entry;
    const HANDLE oldFolder = reachEntry(result, step, step.source,
                                        withContents(step, confirmContents ? kConfirmedRenameAccess : kRenameAccess),
                                        confirmContents ? kConfirmedRenameShare : kEntryShare, oldPath, entry);
    if (oldFolder == nullptr)
        return;
    if (!entry.exists) {
        addError(result, step, newPath, error_of(step, ERROR_FILE_NOT_FOUND));
        return;
    }
    if (!asExpected(result, step, entry, oldPath))
        return;
    std::optional<uint64_t> hash;
    if (confirmContents) {
        hash = contentsAsCompared(result, step, entry, oldPath, step.expectedHash);
        if (!hash)
            return;
    }
    const std::optional<NameGoing> going = nameGoing(entry.handle.get(), entry.facts, NameGoes::Renamed);
    if (fold_case(step.source) == fold_case(step.target)) {
        const uint64_t renamedBefore = result.renamed;
        respell(result, step, oldFolder, entry, newName, hash);
        if (result.renamed != renamedBefore)
            nameGone(going, entry.handle.get());
        return;
    }
    const HANDLE newFolder = reachFolder(result, step, newParent, true, rightPath(newParent));
    if (newFolder == nullptr)
        return;
    hookBeforeChange(step);
    // Where the system renames by path after all (Wine does), the paths must
    // still lead to what was checked: the file by its times, which only its
    // own changes move, and the folder by what it is, since anybody's entry
    // made or removed in it moves its times.
    if (!path_shows(rightOpenPath(step.source), entry.facts) ||
        !path_opens_folder(rightOpenPath(newParent), newFolder)) {
        addError(result, step, oldPath, error_text(step, 0, kMovedMessage));
        return;
    }
    hookActing(step);
    // Never over an existing file.
    const uint32_t error = renameInto(entry.handle.get(), newFolder, newName, false);
    if (error == ERROR_NOT_SAME_DEVICE) {
        // The file copied is another; the old one lost a name.
        if (moveByCopy(result, step, oldFolder, entry, newFolder, newName, hash)) {
            ++result.renamed;
            nameGone(going, nullptr);
        }
        return;
    }
    if (error != ERROR_SUCCESS) {
        const auto [oldParent, oldName] = split_last(step.source);
        if (!refusedRenameLanded(result, step, error, oldFolder, oldName, newFolder, newName, entry.facts))
            return;
    } else if (!landedAt(result, step, newFolder, newName, entry.facts)) {
        return;
    }
    ++result.renamed;
    nameGone(going, entry.handle.get());
    noteRenamed(oldPath, newPath, entry.facts, hash);
}

bool SyncExecutor::refusedRenameLanded(SyncResult& result, const SyncAction& step, uint32_t error, HANDLE oldFolder,
                                       std::wstring_view oldName, HANDLE newFolder, std::wstring_view newName,
                                       const HandleFacts& object) {
    if (listed_as(newFolder, newName, object))
        return true;
    if (listed_as(oldFolder, oldName, object)) {
        addError(result, step, rightPath(step.target), error_of(step, error));
        return false;
    }
    addError(result, step, rightPath(step.target),
             error_text(step, error,
                        fmt::format("could not be renamed from \"{}\" ({}), and is no longer under that name - it "
                                    "may lie elsewhere now",
                                    str::to_utf8(rightPath(step.source)), WinError::fromCode(error).text)));
    return false;
}

bool SyncExecutor::landedAt(SyncResult& result, const SyncAction& step, HANDLE folder, std::wstring_view name,
                            const HandleFacts& object) {
    // Renamed through its handle, the file lies in the held folder; where
    // the system renamed by path after all (Wine does), a folder on either
    // path replaced meanwhile took it, or another file, elsewhere.
    if (listed_as(folder, name, object))
        return true;
    addError(result, step, rightPath(step.target),
             error_text(step, 0,
                        fmt::format("renamed from \"{}\" but not found under its new name - it may lie elsewhere now",
                                    str::to_utf8(rightPath(step.source)))));
    return false;
}

bool SyncExecutor::moveByCopy(SyncResult& result, const SyncAction& step, HANDLE oldFolder, Entry& entry,
                              HANDLE newFolder, std::wstring_view newName, std::optional<uint64_t> hash) {
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    const auto [oldParent, oldName] = split_last(step.source);
    // The entry is held with delete access: the copy's reading shares it.
    BelowOpen opened = open_below(oldFolder, oldName, kCopySourceAccess, kCopySourceShare | FILE_SHARE_DELETE,
                                  BelowDisposition::Open, BelowKind::File);
    if (!opened.handle) {
        // Why the old name could not be read, not why it could not be renamed.
        addError(result, step, oldPath, error_of(step, opened.error));
        return false;
    }
    FileHandle source = std::move(opened.handle);
    // Opened by its name again: it must be the file held.
    uint32_t code = 0;
    const std::optional<HandleFacts> sourceFacts = handle_facts(source.get(), code);
    if (!sourceFacts || !sourceFacts->sameObject(entry.facts)) {
        addError(result, step, oldPath, error_text(step, code, kMovedMessage));
        return false;
    }
    PartCopy copy = copy_to_part(source.get(), *sourceFacts, newFolder, part_name_for(newName), copyBuffer_, {});
    source.reset();
    if (copy.result != CopyResult::Written) {
        addError(result, step, newPath,
                 copy.result == CopyResult::SourceChanged ? error_text(step, 0, kChangedWhileCopiedMessage)
                                                          : error_of(step, copy.code));
        return false;
    }
    if (hash && copy.hash != *hash) {
        discard_part(copy.part);
        addError(result, step, oldPath, error_text(step, 0, kChangedMessage));
        return false;
    }
    const std::optional<HandleFacts> partFacts = handle_facts(copy.part.get(), code);
    const uint32_t error =
        partFacts ? renameInto(copy.part.get(), newFolder, newName, false) : static_cast<uint32_t>(code);
    if (error != ERROR_SUCCESS) {
        discard_part(copy.part);
        addError(result, step, newPath, error_of(step, error));
        return false;
    }
    if (!landedAt(result, step, newFolder, newName, *partFacts))
        return false;
    if (settings_.writes != nullptr)
        settings_.writes->fileWritten(newPath, partFacts->size, partFacts->writeTime, copy.hash);
    // The file stands under its new name; attributes that cannot follow it
    // make the step an error all the same.
    if (const uint32_t attributes = copy.sourceAttributes & kCopiedAttributes; attributes != 0) {
        if (const uint32_t refused = setAttributes(copy.part.get(), attributes); refused != ERROR_SUCCESS)
            addError(result, step, newPath, attributes_error(step, "moved", refused));
    }
    copy.part.reset();
    hookActing(step);
    // The old name goes only while it still names the file copied: where the
    // system deletes by path after all (Wine does), another file may lie
    // there by now.
    if (!stillAt(oldParent, oldFolder, oldName, entry.facts)) {
        addError(result, step, oldPath, error_text(step, 0, kMovedMessage));
        return false;
    }
    const uint32_t deletion = mark_for_deletion(entry.handle.get());
    entry.handle.reset();
    if (deletion != ERROR_SUCCESS || !gone_from(oldFolder, oldName, entry.facts)) {
        addError(result, step, oldPath,
                 deletion != ERROR_SUCCESS ? error_of(step, deletion) : error_text(step, 0, kMovedMessage));
        return false;
    }
    if (settings_.writes != nullptr)
        settings_.writes->fileRemoved(oldPath);
    return true;
}

// A rename that changes only the case of a name goes through a temporary
// name: some file systems report such a rename done and keep the old spelling.
void SyncExecutor::respell(SyncResult& result, const SyncAction& step, HANDLE folder, Entry& entry,
                           std::wstring_view newName, std::optional<uint64_t> hash) {
    const std::wstring oldPath = rightPath(step.source);
    const std::wstring newPath = rightPath(step.target);
    const auto [oldParent, oldName] = split_last(step.source);
    hookBeforeChange(step);
    if (!path_shows(rightOpenPath(step.source), entry.facts)) {
        addError(result, step, oldPath, error_text(step, 0, kMovedMessage));
        return;
    }
    hookActing(step);
    const std::wstring part = part_name_for(oldName);
    uint32_t error = renameInto(entry.handle.get(), folder, part, false);
    if (error != ERROR_SUCCESS) {
        addError(result, step, newPath, error_of(step, error));
        return;
    }
    if (settings_.hooks.halfRespelt)
        settings_.hooks.halfRespelt(step);
    error = renameInto(entry.handle.get(), folder, newName, false);
    if (error != ERROR_SUCCESS) {
        const uint32_t back = renameInto(entry.handle.get(), folder, oldName, false);
        if (back == ERROR_SUCCESS) {
            addError(result, step, newPath, error_of(step, error));
            return;
        }
        // Neither name could be taken: the file stays under the temporary
        // one, which the error names.
        const std::wstring partPath = rightPath(oldParent.empty() ? part : std::wstring(oldParent) + L"\\" + part);
        addError(result, step, partPath,
                 error_text(step, error,
                            fmt::format("could not be renamed to \"{}\" nor back to \"{}\" ({}) - left under this name",
                                        str::to_utf8(newName), str::to_utf8(oldName), WinError::fromCode(error).text)));
        if (settings_.writes != nullptr)
            settings_.writes->fileRemoved(oldPath);
        return;
    }
    if (!landedAt(result, step, folder, newName, entry.facts))
        return;
    ++result.renamed;
    noteRenamed(oldPath, newPath, entry.facts, hash);
}

}  // namespace sync
