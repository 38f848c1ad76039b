// TADOQuery: runs a statement forward-only and keeps its rows in a client
// buffer, so counting, navigation and field access behave alike on every
// engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/AdoConnection.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Variant.h"

class TADOQuery;

// A column of the current row. Owned by its query; valid while it is open.
class TField {
public:
  TField(TADOQuery* dataSet, int index, std::string name)
      : FDataSet(dataSet), FIndex(index), FFieldName(std::move(name))
  {
  }
  const std::string& FieldName() const { return FFieldName; }
  int Index() const { return FIndex; }
  // Null when the column is null or the data set has no current row.
  const Variant& Value() const;
  bool IsNull() const { return Value().IsNull() || Value().IsEmpty(); }
  // Null reads as "", 0 and 0.0; a text that is no number raises EConvertError.
  std::string AsString() const;
  double AsFloat() const;
  int32_t AsInteger() const;
  Variant AsVariant() const { return Value(); }

private:
  TADOQuery* FDataSet;
  int FIndex;
  std::string FFieldName;
};

class TADOQuery : public TComponent {
  T_CLASS(TADOQuery, TComponent)
public:
  explicit TADOQuery(TComponent* owner);
  ~TADOQuery() override;

  // Changing the text closes the data set.
  TStrings* SQL() { return &FSQL; }
  TADOConnection* Connection() const { return FConnection; }
  void SetConnection(TADOConnection* value);

  // Opens the connection when needed, runs the statement and buffers every
  // row. A statement that returns no result set raises EDatabaseError.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  void SetActive(bool value);
  // Runs a statement that returns no rows; the rows affected, or -1.
  int ExecSQL();
  // Open reads the rows through the engine's own client where it can (the
  // default), or else through Qt's value conversions; the two must agree.
  void SetClientReader(bool value) { FClientReader = value; }
  // Whether the last Open read its rows through the engine's client.
  bool ReadByClient() const { return FReadByClient; }

  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  // 1-based number of the current row; 0 when there is none.
  int RecNo() const;
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // Raises EListError outside 0..FieldCount-1.
  TField* Fields(int index) const;
  // Letter case ignored; FieldByName raises EDatabaseError for an unknown name.
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;

  void Notification(TComponent* component, TOperation operation) override;

  const Variant& CellValue(int field) const;

private:
  void CheckActive() const;

  TStringList FSQL;
  TADOConnection* FConnection = nullptr;
  bool FActive = false;
  bool FEof = true, FBof = true;
  bool FClientReader = true, FReadByClient = false;
  size_t FCurrent = 0;
  int FColumns = 0;
  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<Variant> FCells;  // row-major, FColumns per row
};
