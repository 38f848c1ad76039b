/*
 * Runs a query's statement over its connection and copies the whole result into one flat vector of
 * cells, which navigation and field access then read without going back to the engine. Open fills
 * the buffer, either through the engine's own client or through Qt, and Close empties it. A field
 * holds no value of its own: it asks its query for the cell at the current row, so moving the row
 * changes what every field returns. Changing the SQL text or the connection closes the data set.
 */
#include "platform/ado/AdoQuery.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/ado/AdoBackend.h"
#include "platform/ado/AdoPrivate.h"
#include "platform/classes/ClassInfo.h"

constinit const TClassInfo TADOQuery::ClassInfo_ = ComponentClass<TADOQuery>("TADOQuery");

namespace {

// CellValue returns a reference, so the null it hands out must outlive the call.
const Variant kNull = Variant::Null();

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
    // Callers see one conversion error that quotes the text, such as "'abc' is not a valid
    // floating point value", instead of the variant's cast error.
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
  // The handler captures this query, so it is unhooked before the members go.
  FSQL.OnChange = nullptr;
  if (FConnection) FConnection->RemoveFreeNotification(this);
}

void TADOQuery::SetConnection(TADOConnection* value)
{
  // Setting the same connection again leaves an open data set and its row as they are.
  if (value == FConnection) return;
  Close();
  if (FConnection) FConnection->RemoveFreeNotification(this);
  FConnection = value;
  if (FConnection) FConnection->FreeNotification(this);
}

void TADOQuery::Notification(TComponent* component, TOperation operation)
{
  // The connection is being freed: its pointer is dropped here so that no later call uses it.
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
  FCells.clear();
  // clear() alone keeps the vector's capacity; this asks for a large result's memory back.
  FCells.shrink_to_fit();
}

void TADOQuery::Open()
{
  // An open data set keeps its buffered rows; running the statement again takes a Close first.
  if (FActive) return;
  if (!FConnection) throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Missing Connection");
  TAdoConnectionState& state = FConnection->State();
  QSqlDatabase db = state.Database(*FConnection, true);
  std::vector<std::string> secrets;
  {
    // Copied under the lock, which is then released before the statement runs.
    std::lock_guard g(state.Lock);
    secrets = state.Secrets;
  }
  const TAdoBackend& backend = Backend(FConnection->Engine());
  // The result is built in locals and moved into the members at the end, so a statement that
  // raises leaves the data set closed.
  std::vector<std::unique_ptr<TField>> fields;
  std::vector<Variant> cells;
  int cols = 0;
  // When Run returns false, the Qt query below runs the statement instead.
  if (TAdoBackend::TRun run; FClientReader && backend.Run(db, FSQL.Text(), true, "Query failed", run, secrets)) {
    if (!run.Result) throw EDatabaseError("The statement returns no result set");
    cols = static_cast<int>(run.Names.size());
    for (int i = 0; i < cols; ++i)
      fields.push_back(std::make_unique<TField>(this, i, std::move(run.Names[static_cast<size_t>(i)])));
    cells = std::move(run.Cells);
    FReadByClient = true;
  } else {
    QSqlQuery q(db);
    // Qt needs this set before exec.
    q.setForwardOnly(backend.ForwardOnly());
    if (!q.exec(QString::fromStdString(FSQL.Text()))) RaiseAdoError("Query failed", q.lastError(), secrets);
    if (!q.isSelect()) throw EDatabaseError("The statement returns no result set");
    QSqlRecord rec = q.record();
    cols = rec.count();
    for (int i = 0; i < cols; ++i) fields.push_back(std::make_unique<TField>(this, i, rec.fieldName(i).toStdString()));
    const bool read = cols > 0 && FClientReader && backend.ReadRows(q, db, cols, cells, secrets);
    if (!read) ReadThroughQt(q, cols, cells, secrets);
    FReadByClient = read;
  }

  FColumns = cols;
  FFields = std::move(fields);
  FCells = std::move(cells);
  // Set before First, which raises on a closed data set.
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
  // 12 cells in 4 columns are 3 rows; the test for no columns avoids a division by zero.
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
    // The current row stays on the last one, so fields still read it at Eof and Prior then goes to
    // the row before it.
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
  // A report reads a few fields a row from a result of twenty columns: a
  // scan without a copy of the name is the quickest; the first of equal names wins.
  for (const auto& f : FFields)
    if (SameText(f->FieldName(), name)) return f.get();
  // A closed data set has no fields, so it ends here without raising.
  return nullptr;
}

TField* TADOQuery::FieldByName(std::string_view name) const
{
  CheckActive();
  TField* f = FindField(name);
  if (!f)
    throw EDatabaseError(std::string(Name().empty() ? "TADOQuery" : Name()) + ": Field '" + std::string(name) +
                         "' not found");
  return f;
}

const Variant& TADOQuery::CellValue(int field) const
{
  if (!FActive || RecordCount() == 0 || field < 0 || field >= FColumns) return kNull;
  // With 3 columns, field 1 of the third row (FCurrent 2) is cell 2 * 3 + 1 = 7.
  return FCells[FCurrent * static_cast<size_t>(FColumns) + static_cast<size_t>(field)];
}
