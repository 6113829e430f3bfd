/*
 * Ties one COM initialization on a thread to one object. The flag records whether a CoUninitialize
 * is still owed, and both moves and end() clear it by exchange so that the call is made once.
 */
#include "util/com_apartment.h"

#include <objbase.h>

#include <utility>

#include "util/windows_error.h"

// S_FALSE (COM already started on this thread) counts too: every successful
// call needs its own CoUninitialize.
ComApartment::ComApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(result))
        throw WindowsError::fromHresult(result, "Failed to initialize COM library");
    initialized_ = true;
}

ComApartment::~ComApartment() {
    end();
}

ComApartment::ComApartment(ComApartment&& other) noexcept : initialized_(std::exchange(other.initialized_, false)) {}

ComApartment& ComApartment::operator=(ComApartment&& other) noexcept {
    if (this != &other) {
        // The apartment already held is ended first; overwriting its flag would lose the
        // CoUninitialize it owes.
        end();
        initialized_ = std::exchange(other.initialized_, false);
    }
    return *this;
}

void ComApartment::end() noexcept {
    if (std::exchange(initialized_, false))
        CoUninitialize();
}
