// The syntax tree of a calculation and the parser that builds it from the host's calculation text.
#pragma once

#include "host/app/HostErrors.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tbx_host {

// A calculation that cannot be parsed or evaluated: the host's error code and where it happened.
class CalculationError : public std::runtime_error {
public:
  CalculationError(HostErrorCode code, std::string detail, size_t position = 0)
      : std::runtime_error(detail.empty() ? hostErrorText(code) : detail), code_(code),
        position_(position) {}
  HostErrorCode code() const { return code_; }
  size_t position() const { return position_; }

private:
  HostErrorCode code_;
  size_t position_;
};

struct CalculationNode {
  enum class Kind {
    Text,          // text: the literal's characters, escapes resolved
    Number,        // text: the literal as written ("-12.5")
    Variable,      // text: the name with its "$" or "$$" ("$name", "$$name"), or a Let name
    Field,         // text: table name, field: field name
    Name,          // text: a bare name (a Let name, or a function called without parameters)
    Call,          // text: function name, children: arguments
    Let,           // bindings and children[0] as the body
    Concatenation, // children joined with "&"
  };

  Kind kind = Kind::Text;
  std::string text;
  std::string field;
  std::vector<std::unique_ptr<CalculationNode>> children;
  std::vector<std::pair<std::string, std::unique_ptr<CalculationNode>>> bindings;
  size_t position = 0;
};

using CalculationTree = std::unique_ptr<CalculationNode>;

// Parses UTF-8 calculation text; throws CalculationError with the host's code on a syntax error.
CalculationTree parseCalculation(std::string_view text);

// Parses the parameters of a script step, "( a ; b )", or nothing.
std::vector<CalculationTree> parseParameterList(std::string_view text);

// The text the host shows for the carriage-return sign "¶" (U+00B6) in its UTF-8 form.
inline constexpr std::string_view kPilcrow = "\xC2\xB6";

} // namespace tbx_host
