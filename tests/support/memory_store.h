/*
 * Keeps settings as text in one public map shared by the string and integer calls, so a test can
 * plant or inspect values directly.
 */
#pragma once
// A settings store in memory, for code that reads and writes settings.
#include <map>
#include <string>

#include "settings/key_value_store.h"

namespace testing_support {

class MemoryStore : public KeyValueStore {
public:
    // An entry with empty text counts as missing: the result is false and `value` keeps what it
    // held.
    bool getString(const char* key, std::string& value) override {
        const auto found = values.find(key);
        if (found == values.end() || found->second.empty())
            return false;
        value = found->second;
        return true;
    }
    bool putString(const char* key, const std::string& value) override {
        values[key] = value;
        return true;
    }
    int32_t getInt(const char* key, int32_t defaultValue) override {
        const auto found = values.find(key);
        // The stored text must begin with a number, or `std::stoi` throws.
        return found == values.end() ? defaultValue : std::stoi(found->second);
    }
    bool putInt(const char* key, int32_t value) override {
        values[key] = std::to_string(value);
        return true;
    }

    std::map<std::string, std::string> values;
};

}  // namespace testing_support
