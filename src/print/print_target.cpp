/*
 * Forwards the document and page calls to GDI on the owned printer context and hands GDI's results
 * back unchanged, so the caller judges success.
 */
#include "print/print_target.h"

#include "print/prn_device_context.h"

GdiPrintTarget::GdiPrintTarget(std::unique_ptr<PrnDeviceContext> context) : context_(std::move(context)) {}
// Defined here because unique_ptr can delete a PrnDeviceContext only where its type is complete;
// the header merely declares it.
GdiPrintTarget::~GdiPrintTarget() = default;

DeviceContext& GdiPrintTarget::context() {
    return *context_;
}

SIZE GdiPrintTarget::pageSize() {
    return {GetDeviceCaps(context_->hdc(), HORZRES), GetDeviceCaps(context_->hdc(), VERTRES)};
}

int GdiPrintTarget::startDoc(const std::wstring& name) {
    DOCINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = name.c_str();
    return StartDocW(context_->hdc(), &info);
}

int GdiPrintTarget::setAbortProc(ABORTPROC procedure) {
    return SetAbortProc(context_->hdc(), procedure);
}

int GdiPrintTarget::startPage() {
    return StartPage(context_->hdc());
}

int GdiPrintTarget::endPage() {
    return EndPage(context_->hdc());
}

int GdiPrintTarget::endDoc() {
    return EndDoc(context_->hdc());
}

int GdiPrintTarget::abortDoc() {
    return AbortDoc(context_->hdc());
}
