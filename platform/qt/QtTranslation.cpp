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

// Qt 6 moved the file types a file dialog shows ("Folder", "Drive", ...) from
// the file dialog's context into the icon provider's, and the catalogues of
// the translation package still have them under the old one only: asked for
// the new context, this answers from the old.
class TMovedTexts final : public QTranslator {
public:
  explicit TMovedTexts(const QTranslator& catalogue) : FCatalogue(catalogue) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
  {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    QString text = FCatalogue.translate("QFileDialog", sourceText, disambiguation, n);
    return text.isEmpty() ? FCatalogue.translate("QFileDialog", sourceText, nullptr, n) : text;
  }

private:
  const QTranslator& FCatalogue;
};

QTranslator* gTranslator = nullptr;
QTranslator* gMovedTexts = nullptr;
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
  gMovedTexts = new TMovedTexts(*t);
  QCoreApplication::installTranslator(gMovedTexts);
}

void RemoveTranslation()
{
  // The fill-in reads the catalogue: it goes first.
  for (QTranslator** t : {&gMovedTexts, &gTranslator}) {
    if (!*t) continue;
    QCoreApplication::removeTranslator(*t);
    delete *t;
    *t = nullptr;
  }
  QLocale::setDefault(gPreviousLocale);
}

}  // namespace qtr
