#include "print/prn_device_context.h"

PrnDeviceContext::PrnDeviceContext(HDC dc) : DeviceContext(dc) {
    setPrinter(true);
}

PrnDeviceContext::~PrnDeviceContext() {
    // The base's pens go with the base, after the context: a pen selected
    // into a deleted context is free to delete.
    if (hdc() != nullptr)
        DeleteDC(hdc());
}
