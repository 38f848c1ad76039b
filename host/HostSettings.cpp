#include "host/HostSettings.h"

#include <filesystem>
#include <ini.h>

#include "platform/ado/AdoConnection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/forms/Printers.h"

namespace {

struct TReadState {
  THostSettings* settings;
  std::string error;
};

// An empty text when CONNECTIONSTRING names a provider we know, or none.
std::string ProviderError(const std::string& connectionString)
{
  std::string provider;
  try {
    provider = TConnectionString::Parse(connectionString).Value("Provider");
  } catch (const EConnectionStringError&) {
    return std::string();  // reported with its position when the connection opens
  }
  if (provider.empty() || IsKnownProvider(provider)) return std::string();
  return "unknown provider '" + provider +
         "' (known: SQLite, PostgreSQL, SQLOLEDB, Microsoft.Jet.OLEDB.4.0, OraOLEDB.Oracle, MSDAORA, MSDASQL)";
}

bool ToInt(const char* text, int& out)
{
  int32_t v;
  if (!TryStrToInt(text, v)) return false;
  out = v;
  return true;
}

// Called by the INI parser for each name = value; 0 stops with an error.
int OnValue(void* user, const char* section, const char* name, const char* value)
{
  auto* st = static_cast<TReadState*>(user);
  THostSettings& s = *st->settings;
  std::string sec = LowerCase(section), key = LowerCase(name);
  auto fail = [&](const std::string& what) {
    st->error = s.file + ": [" + std::string(section) + "] " + std::string(name) + ": " + what;
    return 0;
  };
  if (sec == "host") {
    if (key == "budget_year") {
      if (!ToInt(value, s.budgetYear) || s.budgetYear < 1900 || s.budgetYear > 9999)
        return fail("budget_year must be a year, not '" + std::string(value) + "'");
    } else if (key == "title") {
      s.title = value;
    } else if (key == "library") {
      s.library = value;
    } else {
      return fail("unknown setting '" + std::string(name) + "' in [host]");
    }
  } else if (sec == "user") {
    if (key == "name") s.userName = value;
    else if (key == "level_flag") s.levelFlag = value;
    else return fail("unknown setting '" + std::string(name) + "' in [user]");
  } else if (sec == "department") {
    if (key == "code") {
      s.departmentCode = value;
    } else if (key == "class") {
      // One source for the class: a second one here could only disagree with the data.
      return fail("the department's class is read from its row of pubdept; remove this setting");
    } else {
      return fail("unknown setting '" + std::string(name) + "' in [department]");
    }
  } else if (sec == "connections") {
    for (auto& c : s.connections)
      if (SameText(c.first, name)) return fail("connection '" + std::string(name) + "' is given twice");
    if (std::string e = ProviderError(value); !e.empty()) return fail(e);
    s.connections.emplace_back(name, value);
  } else if (sec == "sysparams") {
    int k;
    if (!ToInt(name, k)) return fail("a system parameter's name is its number, not '" + std::string(name) + "'");
    s.sysParams.emplace_back(std::to_string(k), value);
  } else if (sec == "printer") {
    if (key == "pdf") {
      const std::string_view v = value;
      if (!v.empty() && (v.size() < 5 || !EndsText(".pdf", v)))
        return fail("pdf must name a file ending in .pdf, not '" + std::string(value) + "'");
      s.printerPdf = value;
    } else return fail("unknown setting '" + std::string(name) + "' in [printer]");
  } else {
    return fail("unknown section [" + std::string(section) + "]");
  }
  return 1;
}

}  // namespace

THostSettings ReadHostSettings(const std::string& file)
{
  THostSettings s;
  s.file = file;
  std::error_code ec;
  auto abs = std::filesystem::absolute(file, ec);
  s.directory = (ec ? std::filesystem::path(file) : abs).parent_path().string();
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) throw Exception(file + ": cannot read the settings file");
  TReadState st{&s, {}};
  int r = ini_parse_file(f, OnValue, &st);
  std::fclose(f);
  if (!st.error.empty()) throw Exception(st.error);
  if (r > 0) throw Exception(file + ":" + std::to_string(r) + ": syntax error");
  if (r < 0) throw Exception(file + ": cannot read the settings file");
  if (s.budgetYear == 0) throw Exception(file + ": [host] budget_year is missing");
  // System parameter 11 is the templates' folder: relative, it is taken from
  // the settings file's folder like every other path here. The report joins
  // the file names to it directly, so it ends in '/'.
  for (auto& [key, value] : s.sysParams) {
    if (key != "11" || value.empty()) continue;
    if (std::filesystem::path(value).is_relative())
      value = (std::filesystem::path(s.directory) / value).lexically_normal().string();
    if (value.back() != '/') value += '/';
  }
  return s;
}

std::string PrinterPdfPath(const THostSettings& s)
{
  if (s.printerPdf.empty()) return {};
  std::filesystem::path p(s.printerPdf);
  if (p.is_relative()) p = std::filesystem::path(s.directory) / p;
  return p.lexically_normal().string();
}

void ApplyPrinterSetting(const THostSettings& s, TPrinter& printer) { printer.SetPdfFile(PrinterPdfPath(s)); }
