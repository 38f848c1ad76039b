// Qt's own texts (dialog buttons, the file dialog, the preview's tool tips,
// the MDI system menu) in the application's language, and the Chinese
// default locale for the dates, sizes and file types they show.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/qt/QtInternal.h"

namespace qtr {
namespace {

QTranslator* gTranslator = nullptr;
QLocale gPreviousLocale;

}  // namespace

void InstallTranslation()
{
  if (gTranslator || !QCoreApplication::instance()) return;
  gPreviousLocale = QLocale();
  QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
  QLocale::setDefault(chinese);
  auto* t = new QTranslator;
  // Without the translation package Qt's texts stay English; nothing else changes.
  if (!t->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return;
  }
  QCoreApplication::installTranslator(t);
  gTranslator = t;
}

void RemoveTranslation()
{
  if (gTranslator) {
    QCoreApplication::removeTranslator(gTranslator);
    delete gTranslator;
    gTranslator = nullptr;
  }
  QLocale::setDefault(gPreviousLocale);
}

}  // namespace qtr
