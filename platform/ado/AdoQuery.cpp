#include "platform/ado/AdoQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/ado/AdoPrivate.h"
#include "platform/classes/ClassInfo.h"

constinit const TClassInfo TADOQuery::ClassInfo_ = ComponentClass<TADOQuery>("TADOQuery");

namespace {

const Variant kNull = Variant::Null();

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

// ---- TField ---------------------------------------------------------------------

const Variant& TField::Value() const { return FDataSet->CellValue(FIndex); }

std::string TField::AsString() const { return Value().AsText(); }

double TField::AsFloat() const
{
  const Variant& v = Value();
  if (v.IsNull() || v.IsEmpty()) return 0.0;
  try {
    return v.AsDouble();
  } catch (const EVariantTypeCastError&) {
    throw EConvertError("'" + v.AsText() + "' is not a valid floating point value");
  }
}

int32_t TField::AsInteger() const
{
  const Variant& v = Value();
  if (v.IsNull() || v.IsEmpty()) return 0;
  try {
    return v.AsInteger();
  } catch (const EVariantTypeCastError&) {
    throw EConvertError("'" + v.AsText() + "' is not a valid integer value");
  }
}

// ---- TADOQuery ------------------------------------------------------------------

TADOQuery::TADOQuery(TComponent* owner) : TComponent(owner)
{
  FSQL.OnChange = [this](TObject*) { Close(); };
}

TADOQuery::~TADOQuery()
{
  FSQL.OnChange = nullptr;
  if (FConnection) FConnection->RemoveFreeNotification(this);
}

void TADOQuery::SetConnection(TADOConnection* value)
{
  if (value == FConnection) return;
  Close();
  if (FConnection) FConnection->RemoveFreeNotification(this);
  FConnection = value;
  if (FConnection) FConnection->FreeNotification(this);
}

void TADOQuery::Notification(TComponent* component, TOperation operation)
{
  if (operation == opRemove && component == FConnection) {
    Close();
    FConnection = nullptr;
  }
  TComponent::Notification(component, operation);
}

void TADOQuery::SetActive(bool value)
{
  if (value) Open();
  else Close();
}

void TADOQuery::Close()
{
  FActive = false;
  FEof = FBof = true;
  FCurrent = 0;
  FColumns = 0;
  FFields.clear();
  FIndexByName.clear();
  FCells.clear();
  FCells.shrink_to_fit();
}

void TADOQuery::Open()
{
  if (FActive) return;
  if (!FConnection) throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Missing Connection");
  TAdoConnectionState& state = FConnection->State();
  QSqlDatabase db = state.Database(*FConnection, true);
  std::vector<std::string> secrets;
  {
    std::lock_guard g(state.Lock);
    secrets = state.Secrets;
  }
  QSqlQuery q(db);
  // Scrollable ODBC queries open static server cursors; we buffer anyway.
  // The PostgreSQL driver reads forward-only results row by row (one
  // result object per row), its scrollable mode the whole result at once.
  q.setForwardOnly(FConnection->Engine() != TAdoEngine::PostgreSQL);
  if (!q.exec(QString::fromStdString(FSQL.Text()))) RaiseAdoError("Query failed", q.lastError(), secrets);
  if (!q.isSelect()) throw EDatabaseError("The statement returns no result set");

  QSqlRecord rec = q.record();
  const int cols = rec.count();
  std::vector<std::unique_ptr<TField>> fields;
  std::unordered_map<std::string, int> byName;
  for (int i = 0; i < cols; ++i) {
    std::string name = rec.fieldName(i).toStdString();
    fields.push_back(std::make_unique<TField>(this, i, name));
    byName.emplace(UpperCase(name), i);  // the first of equal names wins
  }
  std::vector<Variant> cells;
  while (q.next()) {
    for (int i = 0; i < cols; ++i) {
      // A null arrives typed or invalid depending on the driver; both are isNull.
      QVariant v = q.value(i);
      if (v.isNull()) cells.push_back(Variant::Null());
      else cells.push_back(FromQt(v));
    }
  }
  if (q.lastError().isValid()) RaiseAdoError("Reading the result failed", q.lastError(), secrets);

  FColumns = cols;
  FFields = std::move(fields);
  FIndexByName = std::move(byName);
  FCells = std::move(cells);
  FActive = true;
  First();
}

int TADOQuery::ExecSQL()
{
  Close();
  if (!FConnection) throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Missing Connection");
  return FConnection->ExecuteSQL(FSQL.Text());
}

void TADOQuery::CheckActive() const
{
  if (!FActive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

int TADOQuery::RecordCount() const
{
  CheckActive();
  return FColumns == 0 ? 0 : static_cast<int>(FCells.size() / static_cast<size_t>(FColumns));
}

int TADOQuery::RecNo() const
{
  CheckActive();
  return RecordCount() == 0 ? 0 : static_cast<int>(FCurrent) + 1;
}

void TADOQuery::First()
{
  CheckActive();
  FCurrent = 0;
  FBof = true;
  FEof = RecordCount() == 0;
}

void TADOQuery::Last()
{
  CheckActive();
  int n = RecordCount();
  FCurrent = n > 0 ? static_cast<size_t>(n - 1) : 0;
  FEof = true;
  FBof = n == 0;
}

void TADOQuery::Next()
{
  CheckActive();
  if (FEof) return;
  if (FCurrent + 1 < static_cast<size_t>(RecordCount())) {
    ++FCurrent;
    FBof = false;
  } else {
    FEof = true;
  }
}

void TADOQuery::Prior()
{
  CheckActive();
  if (FBof) return;
  if (FCurrent > 0) {
    --FCurrent;
    FEof = false;
  } else {
    FBof = true;
  }
}

TField* TADOQuery::Fields(int index) const
{
  CheckActive();
  if (index < 0 || index >= FieldCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return FFields[static_cast<size_t>(index)].get();
}

TField* TADOQuery::FindField(std::string_view name) const
{
  auto it = FIndexByName.find(UpperCase(name));
  return it == FIndexByName.end() ? nullptr : FFields[static_cast<size_t>(it->second)].get();
}

TField* TADOQuery::FieldByName(std::string_view name) const
{
  CheckActive();
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Field '" + std::string(name) + "' not found");
  return f;
}

const Variant& TADOQuery::CellValue(int field) const
{
  if (!FActive || RecordCount() == 0 || field < 0 || field >= FColumns) return kNull;
  return FCells[FCurrent * static_cast<size_t>(FColumns) + static_cast<size_t>(field)];
}
