// Base exception class and the string helpers the system's code uses.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// The platform's base exception class: every error the system raises carries a
// UTF-8 message and derives from this.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// Conversion of text to a number failed.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// An argument is outside its allowed range (list index, sheet coordinate...).
class EListError : public Exception {
public:
  using Exception::Exception;
};

// Formats a message: each %s takes the next argument as it stands, each %d the
// next argument (which must be decimal digits already), %% is a percent sign.
// Missing arguments leave the placeholder empty; extra ones are ignored.
std::string Format(std::string_view pattern, const std::vector<std::string>& args);

std::string IntToStr(int64_t value);
// Strict decimal conversion (optional sign, digits, surrounding blanks allowed);
// raises EConvertError with the platform's message otherwise.
int32_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t& value);

// ASCII letter case only, as the dialect tests and name lookups expect;
// other bytes (UTF-8 sequences) stay as they are.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
// True when text ends with subText, letter case ignored (ASCII).
bool EndsText(std::string_view subText, std::string_view text);

// Removes blanks and control characters (bytes up to 32) at both ends.
std::string Trim(std::string_view text);

// Doubles every single quote, for a text placed between single quotes in SQL.
std::string QuotedSqlText(std::string_view text);

// The path with a '/' at its end (added unless it is there).
std::string IncludeTrailingPathDelimiter(std::string_view path);
