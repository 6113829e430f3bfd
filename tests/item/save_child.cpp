// A save that stops midway, for the tests of interrupted saves:
//   save_child <file> <records folder> <stop> <ready event> <link|copy>
// loads the file, adds the line "new" at its end and saves it with a backup,
// a second name of the file or, with links refused as on a volume without
// them, a copy, keeping its record of the running save in the records
// folder. At the stop
// it signals the ready event and waits to be killed: stop "partial" is after
// the first bytes of the numbered file are written, "complete" after its
// last, before they are flushed to the disk; stop 0 is after the numbered
// file is written and closed, stop n after the n-th change the commit makes
// on the disk. Exit 0 when the save ended before the stop, 2 for bad
// arguments, 3 when the save failed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "file/unfinished_saves.h"
#include "item/norvo_file.h"
#include "item/save_step_file_system.h"
#include "item/text_item.h"
#include "item/watched_output.h"
#include "support/text_fixtures.h"
#include "util/kernel_handle.h"

namespace {

int fail(int code, const char* what) {
    std::fprintf(stderr, "save_child: %s\n", what);
    return code;
}

[[noreturn]] void stopHere(const KernelHandle& ready) {
    SetEvent(ready.get());
    // Nothing ever signals the process itself while it runs: it ends only
    // when the test kills it.
    WaitForSingleObject(GetCurrentProcess(), INFINITE);
    ExitProcess(4);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count != 6 || (std::wstring(args[5]) != L"link" && std::wstring(args[5]) != L"copy"))
        return fail(2, "usage: save_child <file> <records folder> <stop> <ready event> <link|copy>");
    const std::filesystem::path file = args[1];
    UnfinishedSaves records(args[2]);
    const std::wstring stopName = args[3];
    const bool stopPartial = stopName == L"partial";
    const bool stopComplete = stopName == L"complete";
    const int stop = stopPartial || stopComplete ? -1 : _wtoi(args[3]);
    const KernelHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, args[4]));
    const bool copied = std::wstring(args[5]) == L"copy";
    LocalFree(args);
    if (!ready)
        return fail(2, "no ready event");

    SaveStepFileSystem fileSystem;
    fileSystem.refuseLinks = copied;
    int changes = 0;
    fileSystem.afterChange = [&](const std::string&) {
        if (++changes == stop)
            stopHere(ready);
    };
    WatchedNorvoFile text;
    if (stopPartial)
        text.afterWrite = [&] { stopHere(ready); };
    if (stopComplete)
        text.beforeFlush = [&] { stopHere(ready); };
    text.setFileSystem(&fileSystem);
    text.setUnfinishedSaves(&records);
    if (!text.load(file, CompareSettings{}, nullptr))
        return fail(3, "cannot load the file");
    std::vector<DiffRow> rows = text_fixtures::unchangedRows(text.lineCount());
    rows.push_back(text_fixtures::addedLeft(text.addExtraLine("new")));
    const std::unique_ptr<TextItem> written = text.buildSavedText(rows, RowFlags::LeftEdited);
    if (!written)
        return fail(3, "cannot build the saved text");
    if (stop == 0)
        stopHere(ready);
    if (text.commitSave(*written, true) != SaveCommit::Saved)
        return fail(3, "cannot commit the save");
    return 0;
}
