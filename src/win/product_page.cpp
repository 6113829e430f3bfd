/*
 * Checks a page's address, hands it to the shell and reports a failed start. The host check comes
 * first, so a refused address never reaches the shell; that case goes to the log only, without a
 * box.
 */
#include "win/product_page.h"

#include <fmt/format.h>

#include "gui/message_box.h"
#include "update/allowed_url.h"
#include "util/logging.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace update_ui {

bool open_product_page(HWND owner, const std::string& url, std::string_view caption) {
    if (!update::is_allowed_page_url(url)) {
        logging::warn("update: page refused, not on the product host: {}", url);
        return false;
    }
    win::ShellLaunch request;
    request.owner = owner;
    request.file = str::to_utf16(url);
    const INT_PTR result = win::shell_launch(request);
    if (win::shell_launch_succeeded(result))
        return true;
    // The result serves as the error number here, and the log and the box show the same one.
    logging::warn("update: cannot open {}, error={}", url, static_cast<long long>(result));
    win::message_box(owner,
                     fmt::format("The download page could not be opened (error {}). Please open it in your "
                                 "browser:\n\n{}",
                                 static_cast<long long>(result), url),
                     caption, MB_ICONWARNING | MB_OK);
    return false;
}

}  // namespace update_ui
