// The program's dialog templates, one constant table per dialog.
#pragma once

#include "platform/dialog_template.h"

namespace platform
{

// The conversion progress window (its ids: app/conv_prog_ids.h).
extern const DialogTemplate g_tmplConvProg;

// The Options dialog (dialog_templates_options.cpp).
inline constexpr int IDD_OPTION = 172;
extern const DialogTemplate g_tmplOption;

// The main window: the file list below room for the toolbar (dialog_templates_main.cpp).
inline constexpr int IDD_MAIN = 102;
extern const DialogTemplate g_tmplMain;
// The busy dialog shown while files load.
inline constexpr int IDD_PROCESSING = 157;
extern const DialogTemplate g_tmplProcessing;
// The About box.
inline constexpr int IDD_ABOUTBOX = 100;
extern const DialogTemplate g_tmplAbout;

} // namespace platform
