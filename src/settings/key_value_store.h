#pragma once
// The one way settings are read and written, so that the code storing a group
// of settings can either write them into the settings file or only record them
// for the merge on save.
#include <cstdint>
#include <string>

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // `value` holds the default on entry and the result on exit. False when
    // nothing was read; `value` is then unchanged.
    virtual bool getString(const char* key, std::string& value) = 0;
    virtual bool putString(const char* key, const std::string& value) = 0;
    virtual int32_t getInt(const char* key, int32_t defaultValue) = 0;
    virtual bool putInt(const char* key, int32_t value) = 0;
};
