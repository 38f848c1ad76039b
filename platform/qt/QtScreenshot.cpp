#include "platform/qt/QtScreenshot.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include "platform/gridpaint/PngFile.h"
#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

using namespace qtr;

bool QtSaveImage(const TControl* control, const std::string& fileName)
{
  QWidget* w = QtNativeWidget(control);
  if (!w || !w->isVisible()) return false;
  // Pending layouts and paints first, so the picture is what the user sees.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // Written whole or not at all, as every picture of ours.
  try {
    grid::WritePngFile(w->grab().toImage(), fileName);
  } catch (const Exception&) {
    return false;
  }
  return true;
}
