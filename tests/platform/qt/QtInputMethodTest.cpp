// Chinese is typed through an input method: Qt reaches ibus and fcitx5 only
// through their platform input-context plug-ins, which must be installed
// beside our Qt and load into it.
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <gtest/gtest.h>

namespace {

// The keys of every input-context plug-in that loads into this Qt.
QStringList LoadableInputContexts()
{
  QStringList keys;
  QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforminputcontexts"));
  for (const QString& file : dir.entryList(QDir::Files)) {
    QPluginLoader loader(dir.filePath(file));
    const QJsonObject meta = loader.metaData();
    if (!meta.value(QStringLiteral("IID")).toString().contains(QStringLiteral("QPlatformInputContextFactoryInterface")))
      continue;
    if (!loader.load()) {
      ADD_FAILURE() << file.toStdString() << " does not load: " << loader.errorString().toStdString();
      continue;
    }
    for (const auto& k : meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray())
      keys << k.toString().toLower();
  }
  return keys;
}

TEST(QtInputMethods, IbusAndFcitx5UsersCanTypeChinese)
{
  const QStringList keys = LoadableInputContexts();
  EXPECT_TRUE(keys.contains(QStringLiteral("ibus"))) << keys.join(u' ').toStdString();
  EXPECT_TRUE(keys.contains(QStringLiteral("fcitx5"))) << keys.join(u' ').toStdString();
}

}  // namespace
