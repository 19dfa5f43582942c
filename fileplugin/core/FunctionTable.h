// The plug-in's table of functions: prototypes, descriptions, parameter counts and display flags,
// in the order they are registered, and the order in which they are withdrawn.
#pragma once

#include "fileplugin/core/FunctionIds.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace varnel {

inline constexpr uint32_t kDefaultDisplayFlags = 0xFF00;
inline constexpr uint32_t kDialogDisplayFlags = 0xE900;
inline constexpr int32_t kDescriptionStringOffset = 10000;
inline constexpr const char *kFunctionNameNotSet = "VnFile__FUNCTION_NAME_NOT_SET";
// The texts of the two version functions have string ids of their own; every other function's
// string id is its function id.
inline constexpr int16_t kVersionStringId = 9000;
inline constexpr int16_t kVersionWithSwitchesStringId = 9001;

struct FunctionRow {
  int16_t stringId;
  int16_t hostId; // the id the host knows the function by
  const char *prototype;
  const char *description;
  int16_t minimumParameters;
  int16_t maximumParameters;
  uint32_t flags;
};

// The 83 rows in registration order.
std::span<const FunctionRow> functionRows();
// The row of a string id, or null.
const FunctionRow *findFunctionRow(int32_t stringId);
// The 83 string ids in unregistration order.
std::span<const int16_t> unregistrationOrder();

// The table's text for the string id (a prototype, or a description at id + 10000), else
// "VnFile__FUNCTION_NAME_NOT_SET"; with nameOnly everything from the first "(" on is cut.
void getFunctionString(int32_t stringId, tbx::Text &text, bool nameOnly);
// The same text as the table holds it, and the name alone: what a registration gives the host.
std::string_view functionString(int32_t stringId);
std::string_view functionName(std::string_view prototype);

} // namespace varnel
