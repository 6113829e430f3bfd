#pragma once
// What a print job needs of the window it prints from: the window and hold
// its progress dialog stands over, the settings its view lays out and paints
// with, and the title its boxes carry.
#include <string>

#include "dlg/status_owner.h"
#include "gui/view_settings.h"

struct PrintOwner {
    StatusOwner status;
    ViewSettings view;
    std::string title;
};
