#pragma once
// A printer device context owned for one job or one measurement: it draws as
// a printed page and deletes the context when it goes.
#include <windows.h>

#include "gui/device_context.h"

class PrnDeviceContext : public DeviceContext {
public:
    // Takes over `dc` (from CreateDCW or the print dialog).
    explicit PrnDeviceContext(HDC dc);
    ~PrnDeviceContext() override;
    PrnDeviceContext(const PrnDeviceContext&) = delete;
    PrnDeviceContext& operator=(const PrnDeviceContext&) = delete;
};
