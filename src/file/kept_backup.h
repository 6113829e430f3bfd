#pragma once
// A backup that could not take its ".BAK" name and stays under a numbered
// one, so that the user can be told where it is.
#include <filesystem>
#include <string>

struct KeptBackup {
    std::filesystem::path name;  // where the backup is
    std::string reason;          // why it could not take the ".BAK" name, in the system's words
    // Left by a save that was killed, rather than made by the save now running.
    bool fromInterruptedSave = false;
};
