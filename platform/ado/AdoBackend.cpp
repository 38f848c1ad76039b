#include "platform/ado/AdoBackend.h"

#include <QSqlError>

#include "platform/ado/AdoPrivate.h"

namespace {

// Qt reports Null as a typed null or an invalid value depending on the
// driver, so the caller tests isNull before converting.
Variant FromQt(const QVariant& v)
{
  switch (v.typeId()) {
    case QMetaType::QString: return Variant(v.toString().toStdString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long: return Variant(static_cast<int64_t>(v.toLongLong()));
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
      qulonglong u = v.toULongLong();
      if (u <= static_cast<qulonglong>(INT64_MAX)) return Variant(static_cast<int64_t>(u));
      return Variant(static_cast<double>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return Variant(v.toDouble());
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::QByteArray: {
      QByteArray b = v.toByteArray();
      return Variant(std::string(b.constData(), static_cast<size_t>(b.size())));
    }
    default: return Variant(v.toString().toStdString());
  }
}

}  // namespace

Variant CellFromQt(const QVariant& v) { return v.isNull() ? Variant::Null() : FromQt(v); }

// The rows through Qt's value conversions (ODBC, and whenever no native
// handle is at hand).
void ReadThroughQt(QSqlQuery& q, int cols, std::vector<Variant>& cells, const std::vector<std::string>& secrets)
{
  while (q.next())
    for (int i = 0; i < cols; ++i) cells.push_back(CellFromQt(q.value(i)));
  if (q.lastError().isValid()) RaiseAdoError("Reading the result failed", q.lastError(), secrets);
}

const TAdoBackend& Backend(TAdoEngine engine) { return Route(engine).Backend(); }
