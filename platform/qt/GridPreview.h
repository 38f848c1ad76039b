// The print preview of the grid engine, a modal QPrintPreviewDialog.
#pragma once

namespace grid {

class TGridReport;

// Makes TGridReport::ShowPreview open the preview dialog. Call once after the
// QApplication exists.
void InstallGridPreview();

// Shows the modal preview of report's first sheet.
void ShowGridPreview(TGridReport& report);

}  // namespace grid
