// The print preview of the grid engine, a modal QPrintPreviewDialog that
// opens filling the screen at page width; its page setup is the sheet's own.
#pragma once

#include <string>

namespace grid {

class TGridReport;

// Makes TGridReport::ShowPreview open the preview dialog. Call once after the
// QApplication exists.
void InstallGridPreview();

// Shows the modal preview of report's first sheet.
void ShowGridPreview(TGridReport& report);

// The preview's first page as the preview shows it, saved as a PNG file
// instead of opening the dialog (for runs without a user).
void SaveGridPreviewPage(TGridReport& report, const std::string& path);

}  // namespace grid
