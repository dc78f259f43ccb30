// The file list's column widths, hidden columns and sort keys kept in the per-user profile,
// section "FileList", values "Column" and "SortEx" (layouts in app/list_state_rules.h), and the
// open-file dialog's filter last used, value "OpenFilter".
#pragma once

class CReportCtrl;

namespace app
{

inline constexpr char16_t ListStateSection[] = u"FileList";
inline constexpr char16_t ColumnEntry[] = u"Column";
inline constexpr char16_t SortEntry[] = u"SortEx";
inline constexpr char16_t OpenFilterEntry[] = u"OpenFilter";

// Call once the list's columns are added with their default widths. Each column with a stored
// record takes its width and is hidden when the record says so; columns without one keep their
// defaults. The list's sort keys become the stored ones, or column 0 ascending when none are
// stored. A value that is cut short or makes no sense counts as absent.
void RestoreListState(CReportCtrl& list);

// Writes both values from the list: every column in index order (a hidden one with the width
// it gets back when shown) and the sort keys, primary first. False when a write failed.
bool SaveListState(const CReportCtrl& list);

// The open-file dialog's filter last used, as its index among the dialog's filterCount
// filters; 0, the first, when none is stored or the stored one is not among them.
int RestoreOpenFilter(int filterCount);
// Stores the filter's index; false when the write failed.
bool SaveOpenFilter(int index);

} // namespace app
