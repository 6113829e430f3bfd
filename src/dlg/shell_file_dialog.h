#pragma once
// The shell's file-open dialog, for picking one file or one folder. It starts
// where its context says and writes the chosen path back into the context.
// Every failure throws WindowsError with the HRESULT.
#include <windows.h>
#include <shobjidl.h>

#include "dlg/pick_dialog_context.h"

class ShellFileDialog {
public:
    explicit ShellFileDialog(IPickDialogContext& context);
    ~ShellFileDialog();
    ShellFileDialog(const ShellFileDialog&) = delete;
    ShellFileDialog& operator=(const ShellFileDialog&) = delete;

    void setPickFolders(bool on);
    // Opens in the context's folder, with its file name and filter. False
    // when cancelled.
    bool pickFile(HWND owner);
    bool show(HWND owner);
    // Starts in the context's folder when it exists.
    void startInContextFolder();

private:
    IPickDialogContext& context_;
    IFileOpenDialog* dialog_ = nullptr;
};
