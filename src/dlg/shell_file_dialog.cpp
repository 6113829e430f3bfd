/*
 * Wraps one IFileOpenDialog COM object, held from construction to destruction, and turns the
 * user's choice into a UTF-8 path. pickFile clears the folder option, loads start folder, name and
 * filter from the context and ends in show; a folder pick needs setPickFolders(true) before show.
 * The context's setPath is reached only after a path was obtained, so a cancel or a failure hands
 * nothing back. COM has to be initialized on the calling thread before the constructor runs.
 */
#include "dlg/shell_file_dialog.h"

#include <shlobj.h>

#include <string>

#include "util/str.h"
#include "util/windows_error.h"

namespace {

void check(HRESULT result, const std::string& what) {
    if (FAILED(result))
        throw WindowsError::fromHresult(result, what);
}

// Releases a shell interface when the scope ends.
template <class T>
class ComRelease {
public:
    ComRelease() = default;
    ~ComRelease() {
        if (object != nullptr)
            object->Release();
    }
    ComRelease(const ComRelease&) = delete;
    ComRelease& operator=(const ComRelease&) = delete;
    // Public so that its address can serve as a COM out-parameter; it stays null when nothing was
    // returned.
    T* object = nullptr;
};

}  // namespace

ShellFileDialog::ShellFileDialog(IPickDialogContext& context) : context_(context) {
    check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                           reinterpret_cast<void**>(&dialog_)),
          "Failed to create FileOpenDialog instance");
    const HRESULT titled = dialog_->SetTitle(str::to_utf16(context_.title()).c_str());
    // The destructor does not run for an object whose constructor throws, so the dialog is
    // released here by hand.
    if (FAILED(titled)) {
        dialog_->Release();
        dialog_ = nullptr;
        throw WindowsError::fromHresult(titled, "Failed to set dialog title");
    }
}

ShellFileDialog::~ShellFileDialog() {
    if (dialog_ != nullptr)
        dialog_->Release();
}

void ShellFileDialog::setPickFolders(bool on) {
    // The current options are read first, so that only the folder bit changes and the shell's
    // defaults stay set.
    FILEOPENDIALOGOPTIONS options = 0;
    check(dialog_->GetOptions(&options), "Failed to get file dialog options");
    if (on)
        options |= FOS_PICKFOLDERS;
    else
        options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_PICKFOLDERS);
    check(dialog_->SetOptions(options), "Failed to set file dialog options");
}

void ShellFileDialog::startInContextFolder() {
    ComRelease<IShellItem> folder;
    // A folder that cannot be resolved is no error: the dialog then opens wherever the shell
    // chooses.
    if (SUCCEEDED(SHCreateItemFromParsingName(context_.folder().c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder.object)))) {
        dialog_->SetFolder(folder.object);
        dialog_->SetDefaultFolder(folder.object);
    }
}

bool ShellFileDialog::pickFile(HWND owner) {
    setPickFolders(false);
    startInContextFolder();
    check(dialog_->SetFileName(str::to_utf16(context_.fileName()).c_str()),
          "Failed to set initial file name in dialog");
    if (const std::optional<std::string> pattern = context_.filterPattern()) {
        // The filter entry only points at this text, so it must live until SetFileTypes has
        // returned.
        const std::wstring wide = str::to_utf16(*pattern);
        const COMDLG_FILTERSPEC types[] = {{L"Filter", wide.c_str()}, {L"All Files (*.*)", L"*.*"}};
        check(dialog_->SetFileTypes(2, types), "Failed to set custom file filter: " + *pattern);
    }
    return show(owner);
}

bool ShellFileDialog::show(HWND owner) {
    const HRESULT shown = dialog_->Show(owner);
    // A cancel arrives as a failed HRESULT, so it has to be sorted out before check would throw
    // it.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return false;
    check(shown, "Failed to show file dialog");
    ComRelease<IShellItem> result;
    check(dialog_->GetResult(&result.object), "Failed to get the selected folder");
    PWSTR name = nullptr;
    check(result.object->GetDisplayName(SIGDN_FILESYSPATH, &name), "Failed to get folder path");
    std::string path;
    // The shell allocated the name and the caller must free it, also when the conversion throws.
    try {
        path = str::to_utf8(name);
    } catch (...) {
        CoTaskMemFree(name);
        throw;
    }
    CoTaskMemFree(name);
    context_.setPath(path);
    return true;
}
