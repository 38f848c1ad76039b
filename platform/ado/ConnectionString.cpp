/*
 * Splits a connection string into an ordered list of key and value pairs, reads and edits them by
 * key in any letter case, and writes the list back as text. Parse and ToString share one quoting
 * rule: a value holding a separator, quote or brace is enclosed, with its closing character
 * doubled inside. IsSecretKey decides which keys hold passwords; error texts, masking and the list
 * of secrets all rely on it.
 */
#include "platform/ado/ConnectionString.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

TConnectionString TConnectionString::Parse(std::string_view s)
{
  TConnectionString cs;
  // A part is named by its key, or after the pair before it: a part without
  // '=' may be the tail of a password that held a ';'.
  auto after = [&cs] {
    if (cs.FPairs.empty()) return std::string("Connection string: its first part");
    return "Connection string: the part after '" + cs.FPairs.back().first + "'";
  };
  // A key that follows a password may be a piece of it: in Password=ab;cd={x the missing brace is
  // reported for the part after 'Password', and cd is not shown.
  auto name = [&cs, &after](const std::string& key) {
    if (!cs.FPairs.empty() && IsSecretKey(cs.FPairs.back().first)) return after();
    return "Connection string: '" + key + "'";
  };
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    while (i < n && (IsBlank(s[i]) || s[i] == ';')) ++i;
    if (i >= n) break;
    size_t keyStart = i;
    while (i < n && s[i] != '=' && s[i] != ';') ++i;
    std::string key = Trim(s.substr(keyStart, i - keyStart));
    if (i >= n || s[i] != '=')
      throw EConnectionStringError(after() + " has no '=' (a value holding ';' must be quoted: \"...\")");
    if (key.empty()) throw EConnectionStringError(after() + " is a value without a key");
    ++i;  // '='
    while (i < n && IsBlank(s[i])) ++i;
    std::string value;
    if (i < n && (s[i] == '"' || s[i] == '\'' || s[i] == '{')) {
      char open = s[i];
      char close = open == '{' ? '}' : open;
      ++i;
      bool closed = false;
      while (i < n) {
        if (s[i] == close) {
          // A doubled closing character stands for one and does not end the value: "a""b" gives
          // a"b, and {a}}b} gives a}b.
          if (i + 1 < n && s[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += s[i++];
      }
      if (!closed) throw EConnectionStringError(name(key) + ": its value has no closing quote");
      while (i < n && IsBlank(s[i])) ++i;
      if (i < n && s[i] != ';') throw EConnectionStringError(name(key) + ": text after its quoted value");
    } else {
      size_t vs = i;
      while (i < n && s[i] != ';') ++i;
      value = Trim(s.substr(vs, i - vs));
    }
    cs.FPairs.emplace_back(std::move(key), std::move(value));
  }
  return cs;
}

std::string TConnectionString::PartName(size_t index) const
{
  // The pair after a password may be the password's own tail, so it is named by the key before it.
  // The index may be one past the last pair here.
  if (index > 0 && index <= FPairs.size() && IsSecretKey(FPairs[index - 1].first))
    return "the part after '" + FPairs[index - 1].first + "'";
  return index < FPairs.size() ? "'" + FPairs[index].first + "'" : std::string("a part");
}

bool TConnectionString::Has(std::string_view key) const
{
  for (const auto& p : FPairs)
    if (SameText(p.first, key)) return true;
  return false;
}

std::string TConnectionString::Value(std::string_view key) const
{
  std::string v;
  // No early exit: of equal keys the last one wins, so A=1;A=2 gives 2.
  for (const auto& p : FPairs)
    if (SameText(p.first, key)) v = p.second;
  return v;
}

std::string TConnectionString::FirstOf(std::initializer_list<std::string_view> keys) const
{
  // The order of the keys given decides, not their order in the string; a key present with an
  // empty value ends the search and gives an empty result.
  for (std::string_view k : keys)
    if (Has(k)) return Value(k);
  return std::string();
}

void TConnectionString::Set(std::string_view key, std::string value)
{
  for (auto& p : FPairs)
    if (SameText(p.first, key)) {
      p.second = std::move(value);
      return;
    }
  FPairs.emplace_back(std::string(key), std::move(value));
}

void TConnectionString::Remove(std::string_view key)
{
  std::erase_if(FPairs, [&](const Pair& p) { return SameText(p.first, key); });
}

std::string TConnectionString::ToString(bool odbcBraces) const
{
  std::string out;
  for (const auto& [k, v] : FPairs) {
    if (!out.empty()) out += ';';
    out += k;
    out += '=';
    // Blanks at either end need quoting too, since Parse trims a bare value. For example a;b
    // becomes "a;b", or {a;b} with odbcBraces.
    bool needs =
        v.find_first_of(";\"'{}") != std::string::npos || (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back())));
    if (!needs) {
      out += v;
      continue;
    }
    char open = odbcBraces ? '{' : '"';
    char close = odbcBraces ? '}' : '"';
    out += open;
    for (char c : v) {
      out += c;
      // Only the closing character is doubled: with braces a}b is written {a}}b}, while an opening
      // brace inside stays single.
      if (c == close) out += c;
    }
    out += close;
  }
  return out;
}

bool TConnectionString::IsSecretKey(std::string_view key)
{
  return SameText(key, "Password") || SameText(key, "PWD") || SameText(key, "Jet OLEDB:Database Password");
}

std::vector<std::string> TConnectionString::Secrets() const
{
  std::vector<std::string> out;
  // Empty passwords are left out, as they hold no text to hide in a message.
  for (const auto& p : FPairs)
    if (IsSecretKey(p.first) && !p.second.empty()) out.push_back(p.second);
  return out;
}

std::string TConnectionString::Masked() const
{
  TConnectionString c = *this;
  for (auto& p : c.FPairs)
    if (IsSecretKey(p.first)) p.second = "***";
  return c.ToString();
}
