// The program's dialog templates, one constant table per dialog. Each dialog's ids are in its
// own header (app/*_ids.h).
#pragma once

#include "platform/dialog_template.h"

namespace app
{

// The conversion progress window.
extern const platform::DialogTemplate g_tmplConvProg;

// The Options dialog (dialog_templates_options.cpp).
extern const platform::DialogTemplate g_tmplOption;

// The main window: the file list below room for the toolbar (dialog_templates_main.cpp).
extern const platform::DialogTemplate g_tmplMain;
// The busy dialog shown while files load.
extern const platform::DialogTemplate g_tmplProcessing;
// The About box.
extern const platform::DialogTemplate g_tmplAbout;

} // namespace app
