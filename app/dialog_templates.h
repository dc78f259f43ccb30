// The program's dialog templates, one constant table per dialog. Each dialog's ids are in its
// own header (app/*_ids.h).
#pragma once

#include "platform/dialog_template.h"

namespace platform
{

// The conversion progress window; still in platform until it has its own id header.
inline constexpr int IDD_CONV_PROG = 170;
extern const DialogTemplate g_tmplConvProg;

} // namespace platform

namespace app
{

// The Options dialog (dialog_templates_options.cpp).
extern const platform::DialogTemplate g_tmplOption;

// The main window: the file list below room for the toolbar (dialog_templates_main.cpp).
extern const platform::DialogTemplate g_tmplMain;
// The busy dialog shown while files load.
extern const platform::DialogTemplate g_tmplProcessing;
// The About box.
extern const platform::DialogTemplate g_tmplAbout;

} // namespace app
