/*
 * Checks what PrinterSettings writes to a settings store and how it reads the font face name back.
 * An in-memory store stands in for the file, and a derived one also notes the order of the keys,
 * which the value map alone would not check.
 */
#include "settings/printer_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_store.h"

namespace {

// Records the order of writes.
class OrderedStore : public testing_support::MemoryStore {
public:
    // The key is noted before the call is passed on, so the order covers attempted writes whatever
    // their result.
    bool putString(const char* key, const std::string& value) override {
        order.emplace_back(key);
        return MemoryStore::putString(key, value);
    }
    bool putInt(const char* key, int32_t value) override {
        order.emplace_back(key);
        return MemoryStore::putInt(key, value);
    }
    std::vector<std::string> order;
};

TEST(PrinterSettings, DefaultsAndSavedKeysInOrder) {
    PrinterSettings settings;
    settings.printerName = "Laser \xC3\xA9";
    settings.orientation = 2;
    OrderedStore store;
    settings.save(store);
    EXPECT_EQ(store.order, (std::vector<std::string>{"PrinterName", "DriverName", "PortName", "Orientation",
                                                     "PaperSize", "PrnFaceName", "PrnFaceWeight", "PrnFaceHeight",
                                                     "PrnFaceItalic", "PrnFaceCharSet", "PrnFacePitchAndFamily"}));
    // Only the printer name and orientation were set above; the font values come from the
    // defaults. Integers appear in the store as decimal text.
    EXPECT_EQ(store.values["PrinterName"], "Laser \xC3\xA9");
    EXPECT_EQ(store.values["PrnFaceName"], "Courier New");
    EXPECT_EQ(store.values["PrnFaceHeight"], "8");
    EXPECT_EQ(store.values["PrnFaceWeight"], "400");
    EXPECT_EQ(store.values["PrnFaceCharSet"], "1");
    EXPECT_EQ(store.values["PrnFacePitchAndFamily"], "49");
    EXPECT_EQ(store.values["Orientation"], "2");
}

TEST(PrinterSettings, FaceNameIsReadAsUtf8AndCutTo31Characters) {
    testing_support::MemoryStore store;
    PrinterSettings settings;
    store.values["PrnFaceName"] = "Caf\xC3\xA9 Mono";
    settings.loadFaceName(store);
    EXPECT_STREQ(settings.font.lfFaceName, L"Caf\u00E9 Mono");

    // lfFaceName has room for 32 characters including the closing null, so 40 letters are cut to
    // 31.
    store.values["PrnFaceName"] = std::string(40, 'x');
    settings.loadFaceName(store);
    EXPECT_EQ(std::wstring(settings.font.lfFaceName), std::wstring(31, L'x'));

    store.values.erase("PrnFaceName");
    settings.loadFaceName(store);
    EXPECT_EQ(std::wstring(settings.font.lfFaceName), std::wstring(31, L'x'));  // missing: the current face stays
}

}  // namespace
