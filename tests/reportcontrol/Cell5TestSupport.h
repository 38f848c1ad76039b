// Shared set-up of the report control's tests: the units a module runs (forms,
// Qt realisation with its application, grid view, report control), once per
// test binary.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "tests/support/gridpaint/PaintTestSupport.h"
#include "platform/classes/FormLoader.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtGridView.h"
#include "platform/qt/QtPlatform.h"
#include "reportcontrol/Cell5.h"

namespace cell5test {

// Lets every queued call and posted event run (deferred deletes too).
inline void Drain()
{
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Cell (col,row) of a workbook read back by the Python reader (rows and
// columns there count from 0 where the sheet's count from 1).
QJsonObject XlsCell(const QJsonObject& sheet, int col, int row);

// Pixels that differ between two images of the same size.
int DiffPixels(const QImage& a, const QImage& b);
// Pixels darker than light grey.
int InkPixels(const QImage& image);

}  // namespace cell5test
