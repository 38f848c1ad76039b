#include "tests/support/gridpaint/PaintTestSupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "platform/gridpaint/GridPaint.h"

namespace gridtest {

void EnsureGui()
{
  // Never destroyed: Qt's application must not die among static destructors.
  static QGuiApplication* app = nullptr;
  if (app) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "grid_tests";
  static char* argv[] = {name, nullptr};
  app = new QGuiApplication(argc, argv);
  GridPaintInitialization();
}

QJsonObject QtDumpXls(const std::string& path)
{
  const std::string out = DumpText("xls_dump.py", path);
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out));
  EXPECT_TRUE(doc.isObject()) << out.substr(0, 500);
  return doc.object();
}

}  // namespace gridtest

// Fontconfig keeps a little memory for the process's lifetime that the leak
// checker reports once Qt has looked up fonts; it is not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}
