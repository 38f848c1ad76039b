// ADO-style connection strings: "Key=Value;Key2=\"quoted; value\";...".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

// A connection string that cannot be read (unterminated quote, missing '=',
// a key the engine does not know). Its message names keys, never a value or a
// part that has no key.
class EConnectionStringError : public Exception {
public:
  using Exception::Exception;
};

class TConnectionString {
public:
  using Pair = std::pair<std::string, std::string>;

  TConnectionString() = default;
  // Keys are trimmed and keep their spelling; values may be quoted with " or '
  // (a doubled quote stands for itself) or braced {...} as ODBC writes them.
  static TConnectionString Parse(std::string_view text);

  const std::vector<Pair>& Pairs() const { return FPairs; }
  bool Has(std::string_view key) const;
  // The value of the last pair with KEY (letter case ignored), or empty.
  std::string Value(std::string_view key) const;
  // The first key among KEYS that is present, its value; empty otherwise.
  std::string FirstOf(std::initializer_list<std::string_view> keys) const;
  void Set(std::string_view key, std::string value);
  void Remove(std::string_view key);

  // Serialises as KEY=VALUE;..., quoting values that need it. For ODBC,
  // braces are used instead of quotes.
  std::string ToString(bool odbcBraces = false) const;

  // The secret values of the string (Password, PWD), for scrubbing messages.
  std::vector<std::string> Secrets() const;
  // The string with every secret value replaced by "***".
  std::string Masked() const;

  static bool IsSecretKey(std::string_view key);

  // How a message names the pair at INDEX: its key in quotes, or, right after
  // a secret pair, "the part after 'Password'": a value holding an unquoted
  // ';' goes on in the next part, so that part's key may be the secret's tail.
  std::string PartName(size_t index) const;

private:
  std::vector<Pair> FPairs;
};
