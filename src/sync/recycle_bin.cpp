/*
 * Sends one path to the recycle bin through the shell's IFileOperation, or through
 * SHFileOperationW when a step of the first route answers E_NOTIMPL. Both routes fill the same
 * RecycleOutcome, setting done only when the shell reports success and no abort. Any other failure
 * of the first route is final and its HRESULT goes to the caller.
 */
#include "sync/recycle_bin.h"

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "util/com_ref.h"

namespace sync {

namespace {

// No progress, no questions, no error boxes: the caller reports failures.
constexpr DWORD kOperationFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
// FOF_ALLOWUNDO is what makes FO_DELETE recycle; without it the call deletes outright.
constexpr FILEOP_FLAGS kFallbackFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

enum class ShellStep { Done, NotImplemented, Failed };

ShellStep through_file_operation(const std::wstring& path, RecycleOutcome& outcome) {
    ComRef<IFileOperation> operation;
    auto failed = [&](HRESULT result) {
        // The outcome stays untouched here, so the fallback starts with no code left over from
        // this route.
        if (result == E_NOTIMPL)
            return ShellStep::NotImplemented;
        outcome.code = static_cast<uint32_t>(result);
        return ShellStep::Failed;
    };
    HRESULT result =
        CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation, operation.putVoid());
    if (FAILED(result))
        return failed(result);
    if (FAILED(result = operation->SetOperationFlags(kOperationFlags)))
        return failed(result);
    ComRef<IShellItem> item;
    if (FAILED(result = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.putVoid())))
        return failed(result);
    if (FAILED(result = operation->DeleteItem(item.get(), nullptr)))
        return failed(result);
    // DeleteItem only queued the deletion; it is carried out here.
    if (FAILED(result = operation->PerformOperations()))
        return failed(result);
    // PerformOperations can succeed although the operation was aborted, so the flag is asked for
    // separately.
    BOOL aborted = FALSE;
    if (FAILED(result = operation->GetAnyOperationsAborted(&aborted)))
        return failed(result);
    outcome.aborted = aborted != FALSE;
    outcome.done = !outcome.aborted;
    return ShellStep::Done;
}

void through_shell_call(const std::wstring& path, RecycleOutcome& outcome) {
    std::wstring list = path;
    list.push_back(L'\0');  // the list ends with two NULs; c_str() adds the second
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = kFallbackFlags;
    const int result = SHFileOperationW(&operation);
    if (result != 0) {
        // This is the call's own return value, not an HRESULT or a GetLastError code.
        outcome.code = static_cast<uint32_t>(result);
        return;
    }
    outcome.aborted = operation.fAnyOperationsAborted != FALSE;
    outcome.done = !outcome.aborted;
}

}  // namespace

RecycleOutcome move_to_recycle_bin(const std::wstring& path) {
    RecycleOutcome outcome;
    if (through_file_operation(path, outcome) == ShellStep::NotImplemented)
        through_shell_call(path, outcome);
    return outcome;
}

}  // namespace sync
