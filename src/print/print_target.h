#pragma once
// What a print job draws on and talks to: a device context with its page
// size, and the document and page calls. The program prints on a GDI
// printer; tests print on a bitmap page and record the calls.
#include <windows.h>

#include <memory>
#include <string>

#include "gui/device_context.h"

class PrnDeviceContext;

class IPrintTarget {
public:
    virtual ~IPrintTarget() = default;
    // The page's context; it says it is a printer.
    virtual DeviceContext& context() = 0;
    // The printable page in device pixels.
    virtual SIZE pageSize() = 0;
    // The results of the GDI calls of the same names.
    virtual int startDoc(const std::wstring& name) = 0;
    virtual int setAbortProc(ABORTPROC procedure) = 0;
    virtual int startPage() = 0;
    virtual int endPage() = 0;
    virtual int endDoc() = 0;
    virtual int abortDoc() = 0;
};

// A printer device context, owned.
class GdiPrintTarget final : public IPrintTarget {
public:
    explicit GdiPrintTarget(std::unique_ptr<PrnDeviceContext> context);
    ~GdiPrintTarget() override;
    DeviceContext& context() override;
    PrnDeviceContext& printerContext() { return *context_; }
    SIZE pageSize() override;
    int startDoc(const std::wstring& name) override;
    int setAbortProc(ABORTPROC procedure) override;
    int startPage() override;
    int endPage() override;
    int endDoc() override;
    int abortDoc() override;

private:
    std::unique_ptr<PrnDeviceContext> context_;
};
