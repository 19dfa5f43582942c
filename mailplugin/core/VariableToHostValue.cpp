// Typed values turned into Tabrix values of the matching native type.
#include "mailplugin/core/VariableToHostValue.h"

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Each variable type picks one branch, which fills a text, number or date-time holder and passes
// it to the matching setter on the caller's data object together with one of these native type
// codes. An empty return means success; a type without a branch answers an error text before any
// setter has run. The two date-time helpers fill separate halves of one object, so a timestamp
// needs both of them.
constexpr int16_t kFirstAPIVersionWith64BitNumbers = 59;
constexpr int32_t kNativeText = 1;
constexpr int32_t kNativeNumber = 2;
constexpr int32_t kNativeDate = 3;
constexpr int32_t kNativeTime = 4;
constexpr int32_t kNativeTimestamp = 5;

void setDate(tbx::DateTime &dateTime, const HLXDateTimeComponents &parts) {
  dateTime.SetNormalizedDate(int16_t(parts.month), int16_t(parts.day), int16_t(parts.year));
}

void setTime(tbx::DateTime &dateTime, const HLXDateTimeComponents &parts) {
  // The milliseconds are scaled by 1000 for the last argument, so 250 is passed as 250000.
  dateTime.SetNormalizedTime(int64_t(parts.hour), int16_t(parts.minute), int16_t(parts.second),
                             int32_t(parts.millisecond) * 1000);
}

} // namespace

ucstring sqlHLXVariableToData(const HLXVariable &variable, tbx::Data &data,
                              bool arraysAsContainers) {
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  tbx::FixPtUniquePtr number(0, 16);
  tbx::DateTimeUniquePtr dateTime;

  switch (variable.type()) {
  case varTypeString: {
    const ucstring value = variable.variableAsString(lineEndingCR);
    // An empty value skips the conversion, and the newly made text object is set as it stands.
    if (!value.empty())
      ucstringToTBXText(value, *text);
    data.SetAsText(*text, *locale, kNativeText);
    return {};
  }
  case varTypeInteger:
    // Below API version 59 the number goes through the 32-bit assignment, so only values within
    // the int32 range arrive unchanged there.
    if (constTbAPIVersion() >= kFirstAPIVersionWith64BitNumbers)
      number->AssignInt64(variable.integerValue());
    else
      number->AssignInt(static_cast<int32_t>(variable.integerValue()));
    data.SetAsNumber(*number, kNativeNumber);
    return {};
  case varTypeFloat:
    number->AssignDouble(variable.floatValue());
    data.SetAsNumber(*number, kNativeNumber);
    return {};
  case varTypeFloatString: {
    ucstring value = variable.stringValue();
    // An empty text becomes "0", so that the conversion to a number below has a digit to work on.
    if (value.empty())
      value = ucstringFromUTF8CStr("0", false);
    ucstringToTBXText(value, *text);
    data.SetAsText(*text, *locale, kNativeText);
    // The digits are set as text first and then converted in place, so this branch never goes
    // through a double as the float branch does.
    data.ConvertData(kNativeNumber);
    return {};
  }
  case varTypeArray:
    // The container builder is used only if the caller asks for it and the service is present; its
    // error text is returned unchanged. Otherwise the array falls through to its text form.
    if (const auto build = pluginServices().containerFromDescription; arraysAsContainers && build)
      return build(variable.arrayValue(), data);
    ucstringToTBXText(variable.variableAsString(lineEndingCR), *text);
    data.SetAsText(*text, *locale, kNativeText);
    return {};
  case varTypeList:
    ucstringlistToTBXText(variable.listValue(), *text);
    data.SetAsText(*text, *locale, kNativeText);
    return {};
  case varTypeDate:
    setDate(*dateTime, variable.timestampValue().decodeDate());
    data.SetAsDate(*dateTime, kNativeDate);
    return {};
  case varTypeTime:
    setTime(*dateTime, variable.timestampValue().decodeTime());
    data.SetAsTime(*dateTime, kNativeTime);
    return {};
  case varTypeTimestamp: {
    const HLXDateTimeComponents parts = variable.timestampValue().decodeDateTime();
    setDate(*dateTime, parts);
    setTime(*dateTime, parts);
    data.SetAsTimeStamp(*dateTime, kNativeTimestamp);
    return {};
  }
  default:
    return ucstringFromUTF8CStr("Invalid Variable Type.", false);
  }
}
