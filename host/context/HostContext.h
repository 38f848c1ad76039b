// The host's context objects behind TPubVariable: system parameters, the
// signed-in user and department, and the connection manager with its named
// connections, built from the host's settings.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/untDataBase.h"
#include "plugin/gunPubVariableStructure.h"

struct THostContextSettings {
  int budgetYear = 0;
  std::string departmentCode;
  std::string levelFlag;
  std::vector<std::pair<std::string, std::string>> sysParams;    // key, value
  std::vector<std::pair<std::string, std::string>> connections;  // name, ADO connection string
  // The settings file's folder: relative SQLite paths are taken from here.
  std::string settingsDir;
  bool loginPrompt = false;
};

class THostFieldItem : public TFieldItem {
public:
  explicit THostFieldItem(Variant v) : FValue(std::move(v)) {}
  Variant Value() const override { return FValue; }

private:
  Variant FValue;
};

class THostSysParams : public TSysParams {
public:
  TStrings* Params() override { return &FParams; }

private:
  TStringList FParams;
};

class THostUser : public TUser {
public:
  explicit THostUser(std::string levelFlag) : FLevelFlag(std::move(levelFlag)) {}
  std::string LevelFlag() const override { return FLevelFlag; }

private:
  std::string FLevelFlag;
};

// The department's row of pubdept: 0 eid, 1 pareid, 2 leafflag, 3 ename,
// 4 class, 5 specialaccount. Other indexes give no item. A site without the
// column pareid gets the parent's code from the code; without ename, Null.
class THostDepartment : public TDepartment {
public:
  explicit THostDepartment(std::vector<Variant> row);
  TFieldItem* GetField(int index) override;

private:
  std::vector<std::unique_ptr<THostFieldItem>> FItems;
};

class THostContext {
public:
  // Never raises for database trouble: a department that cannot be read
  // leaves Department null and DepartmentError saying why.
  explicit THostContext(const THostContextSettings& settings);
  ~THostContext();
  THostContext(const THostContext&) = delete;
  THostContext& operator=(const THostContext&) = delete;

  TPubVariable* PubVariable() { return &FPubVariable; }
  TDbManager* DbManager() { return FDbManager; }
  THostSysParams* SysParams() { return &FSysParams; }
  THostUser* User() { return &FUser; }
  THostDepartment* Department() { return FDepartment.get(); }
  const std::string& DepartmentError() const { return FDepartmentError; }

  // Reads the department's row again through the connection "Def".
  bool LoadDepartment();

  // A relative SQLite Data Source made absolute against DIR; other strings unchanged.
  static std::string ResolveConnectionString(const std::string& connectionString, const std::string& dir);

private:
  std::string FDepartmentCode;
  THostSysParams FSysParams;
  THostUser FUser;
  TDbManager* FDbManager = nullptr;
  std::unique_ptr<THostDepartment> FDepartment;
  std::string FDepartmentError;
  TPubVariable FPubVariable{};
};
