// Pictures of windows as they are on screen (the host's screenshot step).
#include <QCoreApplication>
#include <QPixmap>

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
  return w->grab().save(Text(fileName), "PNG");
}
