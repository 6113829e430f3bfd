#include "util/com_apartment.h"

#include <objbase.h>

ComApartment::ComApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    result_ = static_cast<int32_t>(result);
    // S_FALSE (already initialised the same way) still needs its matching end.
    entered_ = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
    if (entered_)
        CoUninitialize();
}
