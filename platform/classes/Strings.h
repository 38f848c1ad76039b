// TStrings and TStringList: lines of text, each with an optional object.
// Lines of the form Name=Value give Names and Values; names are compared
// without letter case.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Persistent.h"

class TStrings : public TPersistent {
  T_CLASS(TStrings, TPersistent)
public:
  virtual int Count() const = 0;
  virtual const std::string& Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual TObject* GetObject(int index) const = 0;
  virtual void PutObject(int index, TObject* obj) = 0;
  virtual void Insert(int index, const std::string& s, TObject* obj = nullptr) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  const std::string& operator[](int index) const { return Get(index); }
  const std::string& Strings(int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }

  virtual int Add(const std::string& s) { return AddObject(s, nullptr); }
  virtual int AddObject(const std::string& s, TObject* obj);
  void AddStrings(const TStrings& other);
  void Assign(const TPersistent* source) override;

  // Index of the first line equal to S (letter case ignored), or -1.
  virtual int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject* obj) const;
  // Index of the first line whose name (text before '=') is NAME, or -1.
  int IndexOfName(std::string_view name) const;
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  // The value part of the first line named NAME, or empty.
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, const std::string& value);

  // All lines, each followed by a line break.
  std::string Text() const;
  // Replaces the lines: split at \n, \r\n or \r.
  void SetText(std::string_view text);

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }

  // Raised after every change outside BeginUpdate/EndUpdate.
  std::function<void(TObject*)> OnChange;

protected:
  void Changed();

private:
  int FUpdateCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  T_CLASS(TStringList, TStrings)
public:
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FItems.size()); }
  const std::string& Get(int index) const override;
  void Put(int index, const std::string& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* obj) override;
  void Insert(int index, const std::string& s, TObject* obj = nullptr) override;
  void Delete(int index) override;
  void Clear() override;
  int AddObject(const std::string& s, TObject* obj) override;
  int IndexOf(std::string_view s) const override;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates d) { FDuplicates = d; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool on) { FCaseSensitive = on; }
  // Frees the objects of deleted lines (and of all lines on destruction).
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool on) { FOwnsObjects = on; }

private:
  struct Item {
    std::string s;
    TObject* obj;
  };
  int Compare(std::string_view a, std::string_view b) const;
  bool Find(std::string_view s, int& index) const;
  void CheckIndex(int index, bool allowEnd = false) const;

  std::vector<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupAccept;
};
