// Texts of the host's error codes.
#include "host/app/HostErrors.h"

namespace tbx_host {

// Turns numeric error codes into fixed English texts and into the single line shown for a failure.
// hostErrorLine takes its wording from hostErrorText, so a code without a text of its own still
// shows its number. Neither function keeps any state.
std::string hostErrorText(int code) {
  // The parameter is an int, wider than HostErrorCode, so values outside the 16-bit range are
  // accepted and reach the default.
  switch (code) {
  case kHostNoError:
    return "No error";
  case kHostErrorCommandUnknown:
    return "Command is unknown";
  case kHostErrorFileMissing:
    return "File is missing";
  case kHostErrorFieldMissing:
    return "Field is missing";
  case kHostErrorScriptMissing:
    return "Script is missing";
  case kHostErrorTableMissing:
    return "Table is missing";
  case kHostErrorUnexpected:
    return "An unexpected error occurred";
  case kHostErrorParameterInvalid:
    return "Parameter is invalid";
  case kHostErrorCalculation:
    return "Generic calculation error";
  case kHostErrorTooFewParameters:
    return "Too few parameters in the function";
  case kHostErrorTooManyParameters:
    return "Too many parameters in the function";
  case kHostErrorUnexpectedEnd:
    return "Unexpected end of calculation";
  case kHostErrorValueExpected:
    return "Number, text constant, field name or \"(\" expected";
  case kHostErrorCommentNotTerminated:
    return "Comment is not terminated with \"*/\"";
  case kHostErrorTextNotTerminated:
    return "Text constant must end with a quotation mark";
  case kHostErrorUnbalancedParenthesis:
    return "Unbalanced parenthesis";
  case kHostErrorOperatorMissing:
    return "Operator missing, function not found or \"(\" not expected";
  case kHostErrorNameMissing:
    return "Name (such as field name or layout name) is missing";
  case kHostErrorAlreadyRegistered:
    return "Plug-in function has already been registered";
  case kHostErrorLetVariableDefined:
    return "This variable has already been defined in the Let function";
  case kHostErrorInvalidGetParameter:
    return "This parameter is an invalid Get function parameter";
  case kHostErrorFunctionMissing:
    return "Function referred to does not exist";
  case kHostErrorSQL:
    return "Errors in SQL query";
  // A new constant in the header needs its own case above, or it is reported with this text.
  default:
    return "Unknown error";
  }
}

// The detail goes in parentheses and is left out when empty: code 102 with detail "Total" gives
// "error 102: Field is missing (Total)".
std::string hostErrorLine(int code, const std::string &detail) {
  std::string line = "error " + std::to_string(code) + ": " + hostErrorText(code);
  if (!detail.empty())
    line += " (" + detail + ")";
  return line;
}

} // namespace tbx_host
