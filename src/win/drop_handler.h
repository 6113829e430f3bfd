#pragma once
// Files dropped on the window from the shell: which two were dropped and
// where. The drop handle is finished when the handler goes, on every path.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

// The shell calls a drop goes through; tests put their own in.
struct DropShell {
    UINT(WINAPI* queryFile)(HDROP, UINT, LPWSTR, UINT) = DragQueryFileW;
    BOOL(WINAPI* queryPoint)(HDROP, POINT*) = DragQueryPoint;
    void(WINAPI* finish)(HDROP) = DragFinish;
};

// The first two dropped names (UTF-8); empty when fewer were dropped.
struct DroppedPair {
    std::string first;
    std::string second;
};

class DropHandler {
public:
    explicit DropHandler(HDROP drop, DropShell shell = {});
    ~DropHandler();
    DropHandler(const DropHandler&) = delete;
    DropHandler& operator=(const DropHandler&) = delete;

    // Further names are not read once two were found.
    DroppedPair getFiles();
    // The drop point's x in the client area, 0 when it lies outside.
    int32_t getDropX();

private:
    HDROP drop_;
    DropShell shell_;
};
