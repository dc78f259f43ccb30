// The busy dialog's ids, shared by its table, the dialog and the tests.
#pragma once

namespace app
{

inline constexpr int IDD_PROCESSING = 157;

inline constexpr int IDC_BUSY_MARQUEE = 1054;
inline constexpr int IDC_BUSY_CANCEL = 3;

} // namespace app
