// The save prompt of the main window: every edited side is asked about
// first, every confirmed side's text is built next, and only then are they
// written, left to right, so that a Cancel or a failure leaves the files as
// they were and the edits on screen.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/main_window/main_window.h"
#include "bgd/saved_text_cache.h"
#include "compare/item_selection.h"
#include "settings/norvo_options.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/temp_file.h"

struct MainWindow::SavedSide {
    int32_t index = 0;
    uint32_t flag = 0;
    std::string name;
    bool confirmed = false;
    bool discarded = false;
    bool written = false;
    // Why the side could not be written, for its box; empty when it was, or
    // when the user declined.
    std::string failure;
    // The text's numbered file; declared first so that the text, which holds
    // it open, ends before the file is deleted.
    TempFile numbered;
    std::unique_ptr<TextItem> text;
};

namespace {

// What a save that stopped before writing a side leaves on screen.
constexpr const char* kEditsStay = "The modifications stay on screen.";

std::string path_text(const std::filesystem::path& path) {
    return str::path_to_utf8(path);
}

std::string kept_backup_text(const std::string& path, const KeptBackup& kept) {
    return fmt::format("{}\n\n{}:\n{}.BAK\n\n{}\n\nThe backup is:\n{}", path,
                       kept.fromInterruptedSave ? "The backup left by an interrupted save could not take the name"
                                                : "The file was saved, but its backup could not take the name",
                       path, kept.reason, path_text(kept.name));
}

}  // namespace

bool MainWindow::dropBuiltText(SavedSide& side) {
    side.text.reset();
    return side.numbered.remove();
}

BaseItem* MainWindow::askedSideItem(const SavedSide& side) {
    if (selections_.empty())
        return nullptr;
    ItemSelection& selection = currentSelection();
    Item& item = selection.item(side.index);
    if ((selection.editedSideFlags() & side.flag) == 0 || item.displayName() != side.name)
        return nullptr;
    return item.baseItem();
}

void MainWindow::tellKeptBackups(const BaseItem& item) {
    const std::string path = path_text(item.path());
    for (const KeptBackup& kept : item.keptBackups())
        host_->messageBox(kept_backup_text(path, kept), title, MB_ICONWARNING);
}

void MainWindow::refuseChangedPair(const SavedSide& side) {
    host_->messageBox(side.name + "\n\nThe comparison changed while the save prompt was open: this file was not saved.",
                      title, MB_ICONWARNING);
}

bool MainWindow::confirmSaveSide(SavedSide& side) {
    BaseItem* item = askedSideItem(side);
    if (item == nullptr) {
        refuseChangedPair(side);
        return false;
    }
    ItemSelection& selection = currentSelection();
    std::string reason;
    try {
        side.text = sideWriter_->build(*item, selection.table().rows, side.flag);
    } catch (const std::exception& e) {
        reason = e.what();
        logging::error("building the saved text of '{}' failed: {}", side.name, reason);
    }
    if (side.text) {
        side.numbered = TempFile(side.text->path());
        tellKeptBackups(*item);
        return true;
    }
    // The temporary file that could not be made or written, and why.
    if (reason.empty())
        reason = item->lastSaveFailure();
    std::string text = side.name + "\n\nCannot Store Modifications";
    if (!reason.empty())
        text += "\n\n" + reason;
    host_->messageBox(text + "\n\n" + kEditsStay, title, MB_ICONWARNING);
    return false;
}

bool MainWindow::saveSide(SavedSide& side) {
    BaseItem* item = askedSideItem(side);
    if (item == nullptr) {
        refuseChangedPair(side);
        return false;
    }
    const std::string path = path_text(item->path());
    // Whatever the save did, the hash cache must not keep what it knew of
    // the files before.
    const auto commit = [&](BaseItem& saved, bool backup) {
        const std::filesystem::path file = saved.path();
        const std::filesystem::path numbered = side.text->path();
        SaveCommit done = SaveCommit::RenameFailed;
        try {
            done = sideWriter_->commit(saved, *side.text, backup);
        } catch (...) {
            note_saved_text(hashCache_, file, numbered, backup, done);
            throw;
        }
        // A backup that stayed under its numbered name is no ".BAK".
        note_saved_text(hashCache_, file, numbered, backup && saved.keptBackups().empty(), done);
        return done;
    };
    SaveCommit result = commit(*item, options_.backupInEffect());
    if (result == SaveCommit::BackupFailed) {
        std::string reason = item->lastSaveFailure();
        if (!reason.empty())
            reason = "\n\n" + reason;
        const int answer = host_->messageBox(
            fmt::format("The backup file could not be created:\n{}.BAK{}\n\nSave without backup?", path, reason), title,
            MB_ICONWARNING | MB_YESNO);
        if (answer != IDYES)
            return false;
        item = askedSideItem(side);
        if (item == nullptr) {
            refuseChangedPair(side);
            return false;
        }
        result = commit(*item, false);
    }
    if (result == SaveCommit::Saved) {
        side.text.reset();
        side.numbered.keep();  // renamed into place
        tellKeptBackups(*item);
        return true;
    }
    // The reason names the file itself, with the step that failed.
    const std::string reason = item->lastSaveFailure();
    side.failure = reason.empty() ? fmt::format("The file could not be saved:\n{}", path)
                                  : "The file could not be saved.\n\n" + reason;
    return false;
}

bool MainWindow::mayLeavePair() {
    return saveModifications(SaveIntent::Leave) != SaveOutcome::Cancelled;
}

MainWindow::SaveOutcome MainWindow::saveModifications(SaveIntent intent) {
    if (selections_.empty())
        return SaveOutcome::NothingEdited;
    // Every box below lets messages through while it is open: the pair is
    // named here and fetched again after each box (askedSideItem), never
    // kept by reference across one.
    ItemSelection& selection = currentSelection();
    if (selection.item(0).baseItem() == nullptr || selection.item(1).baseItem() == nullptr)
        return SaveOutcome::NothingEdited;
    const uint32_t edited = selection.editedSideFlags();
    if (edited == 0)
        return SaveOutcome::NothingEdited;

    std::vector<SavedSide> sides;
    for (int32_t index : {0, 1}) {
        const uint32_t flag = index == 0 ? RowFlags::LeftEdited : RowFlags::RightEdited;
        if ((edited & flag) == 0)
            continue;
        SavedSide side;
        side.index = index;
        side.flag = flag;
        side.name = selection.item(index).displayName();
        sides.push_back(std::move(side));
    }

    // Every question first: a Cancel anywhere writes nothing.
    for (SavedSide& side : sides) {
        const int answer =
            host_->messageBox(side.name + "\n\nSave Modifications?", title, MB_ICONWARNING | MB_YESNOCANCEL);
        if (answer != IDYES && answer != IDNO)
            return SaveOutcome::Cancelled;
        side.confirmed = answer == IDYES;
    }
    bool anyConfirmed = false;
    for (const SavedSide& side : sides)
        anyConfirmed = anyConfirmed || side.confirmed;
    // The Save command reads the pair again afterwards: declined edits would
    // go with it, so the user says so first.
    if (intent == SaveIntent::Store && anyConfirmed) {
        for (const SavedSide& side : sides) {
            if (side.confirmed)
                continue;
            const int answer =
                host_->messageBox(side.name + "\n\nThe pair is read again after saving: discard these modifications?",
                                  title, MB_ICONWARNING | MB_YESNO);
            if (answer != IDYES)
                return SaveOutcome::Cancelled;
        }
    }
    // A file another program changed or removed meanwhile no longer matches
    // the table: its lines would be copied from the wrong places.
    for (SavedSide& side : sides) {
        if (!side.confirmed)
            continue;
        BaseItem* item = askedSideItem(side);
        if (item == nullptr) {
            refuseChangedPair(side);
            return SaveOutcome::Cancelled;
        }
        // An open file counts as unchanged: closed, it is checked against
        // its snapshot, and opened again when it still matches.
        item->close();
        const ChangeCheck check = item->checkChanged();
        if (check != ChangeCheck::Changed && check != ChangeCheck::Gone)
            continue;
        const int answer = host_->messageBox(
            side.name +
                "\n\nAnother program changed or removed this file since it was compared: the modifications cannot "
                "be saved into it.\n\nOK discards them, Cancel keeps them on screen.",
            title, MB_ICONWARNING | MB_OKCANCEL);
        if (answer != IDOK) {
            // The user has been told of this change: the check on the
            // focus's return does not ask about it again.
            if (askedSideItem(side) != nullptr)
                lastChangeWarned_ = &currentSelection();
            return SaveOutcome::Cancelled;
        }
        side.confirmed = false;
        side.discarded = true;
    }
    // Every text is built before any file is touched.
    for (SavedSide& side : sides) {
        if (!side.confirmed)
            continue;
        if (!confirmSaveSide(side)) {
            for (SavedSide& built : sides)
                dropBuiltText(built);
            return SaveOutcome::Cancelled;
        }
    }
    bool wroteAny = false;
    for (size_t i = 0; i < sides.size(); ++i) {
        SavedSide& side = sides[i];
        if (!side.confirmed)
            continue;
        if (saveSide(side)) {
            side.written = true;
            wroteAny = true;
            written_ = &currentSelection();
            // The folder pairs it was opened from list the file as it was, without its backup.
            for (size_t below = 1; below < selections_.size(); ++below)
                selections_[below]->markOutdated();
            continue;
        }
        for (size_t later = i + 1; later < sides.size(); ++later)
            dropBuiltText(sides[later]);
        if (!wroteAny) {
            const std::string numbered = side.text ? path_text(side.text->path().filename()) : std::string();
            const bool removed = dropBuiltText(side);
            // The box comes once the new text is gone, or known to stay.
            if (!side.failure.empty())
                host_->messageBox(fmt::format("{}\n\n{}{}", side.failure,
                                              numbered.empty() ? ""
                                              : removed        ? numbered + " was removed. "
                                                               : numbered + " could not be removed. ",
                                              kEditsStay),
                                  title, MB_ICONERROR);
            return SaveOutcome::Cancelled;
        }
        // The left side is written already: the table no longer describes
        // it, so the pair is compared again; the right side's edits stay in
        // their numbered file.
        const std::string kept = side.text ? path_text(side.text->path()) : std::string();
        side.text.reset();
        side.numbered.keep();
        if (!kept.empty() || !side.failure.empty()) {
            std::string text = side.failure.empty() ? side.name : side.failure;
            if (!kept.empty())
                text += "\n\nThe modifications of this file are kept in:\n" + kept;
            host_->messageBox(text, title, side.failure.empty() ? MB_ICONWARNING : MB_ICONERROR);
        }
        reloadPair(false);
        return SaveOutcome::Cancelled;
    }
    if (wroteAny)
        return SaveOutcome::Saved;
    for (const SavedSide& side : sides) {
        if (side.discarded)
            return SaveOutcome::Saved;
    }
    return SaveOutcome::Declined;
}
