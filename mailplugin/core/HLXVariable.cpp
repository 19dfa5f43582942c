// The typed value: naming, clearing, copying, read-outs and in-place conversion between types.
#include "mailplugin/core/HLXVariable.h"

#include "mailplugin/text/StringHelpers.h"

#include <cmath>

namespace {

// The text of a date, time or timestamp in the month/day/year forms without milliseconds.
ucstring dateTimeText(HLXVariableType type, const HLXDateTime &value) {
  // Callers pass only the three date kinds, so the default case stands for the timestamp.
  switch (type) {
  case varTypeDate:
    return ucstringFromUTF8String(value.dateString(dateTimeStringFormatMDY), false);
  case varTypeTime:
    return ucstringFromUTF8String(value.timeString(false), false);
  default:
    return ucstringFromUTF8String(value.dateTimeString(false, dateTimeStringFormatMDY), false);
  }
}

// A float truncated to a signed 32-bit integer whose bits are read as unsigned seconds. Values
// outside the 32-bit range saturate rather than wrap, and NaN gives 0.
uint32_t secondsFromDouble(double value) {
  // For example, 3.9 gives 3, 3000000000.0 gives 2147483647, and -1.5 becomes -1 and is returned
  // as 4294967295. The range is checked before the cast because casting a double that does not fit
  // is undefined.
  double truncated = std::trunc(value);
  int32_t whole;
  if (std::isnan(truncated))
    whole = 0;
  else if (truncated >= 2147483647.0)
    whole = INT32_MAX;
  else if (truncated <= -2147483648.0)
    whole = INT32_MIN;
  else
    whole = static_cast<int32_t>(truncated);
  return static_cast<uint32_t>(whole);
}

// A double truncated toward zero; values beyond the 64-bit range saturate and NaN gives 0.
int64_t truncateToInteger(double value) {
  if (std::isnan(value))
    return 0;
  // As a double this constant rounds up to 2 to the power 63, the first value that no longer fits,
  // so the comparison has to include equality.
  if (value >= 9223372036854775807.0)
    return INT64_MAX;
  if (value <= -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<int64_t>(value);
}

// Appends the value of a scalar variable to an array as one unnamed element of the same type.
void addAsUnnamedElement(HLXVariableArray &array, const HLXVariable &variable) {
  const ucstring unnamed;
  switch (variable.type()) {
  case varTypeString:
    // An empty string adds no element, so turning it into an array gives an empty array. The other
    // scalar types add one element even for a zero or empty value.
    if (!variable.stringValue().empty())
      array.addStringVariable(unnamed, variable.stringValue(), true);
    break;
  case varTypeInteger:
    array.addIntegerVariable(unnamed, variable.integerValue(), true);
    break;
  case varTypeFloat:
    array.addFloatVariable(unnamed, variable.floatValue(), true);
    break;
  case varTypeFloatString:
    array.addFloatStringVariable(unnamed, variable.stringValue(), true);
    break;
  case varTypeList:
    array.addListVariable(unnamed, variable.listValue(), true);
    break;
  case varTypeDate:
    array.addDateVariable(unnamed, variable.timestampValue(), true);
    break;
  case varTypeTime:
    array.addTimeVariable(unnamed, variable.timestampValue(), true);
    break;
  case varTypeTimestamp:
    array.addTimestampVariable(unnamed, variable.timestampValue(), true);
    break;
  case varTypePointer:
    // A pointer is kept in the integer member, so it is turned back into an address for the
    // array's interface.
    array.addPointerVariable(
        unnamed, reinterpret_cast<const void *>(static_cast<intptr_t>(variable.integerValue())),
        true);
    break;
  default:
    break;
  }
}

} // namespace

HLXVariable::HLXVariable() {
  clear(true);
}

// Copies every member as it stands, including values that do not belong to the current type.
// copyFromVariable differs: it carries over only the name, the type and the value that the type
// uses.
HLXVariable::HLXVariable(const HLXVariable &source)
    : name_(source.name_), nameUppercase_(source.nameUppercase_), stringValue_(source.stringValue_),
      integerValue_(source.integerValue_), floatValue_(source.floatValue_),
      listValue_(source.listValue_), timestampValue_(source.timestampValue_), type_(source.type_),
      arrayValue_(source.arrayValue_) {}

HLXVariable::~HLXVariable() {
  clear(true);
}

ucstring &HLXVariable::mutableName() {
  return name_;
}
const ucstring &HLXVariable::name() const {
  return name_;
}
ucstring &HLXVariable::mutableNameUppercase() {
  return nameUppercase_;
}
const ucstring &HLXVariable::nameUppercase() const {
  return nameUppercase_;
}
ucstring &HLXVariable::mutableStringValue() {
  return stringValue_;
}
const ucstring &HLXVariable::stringValue() const {
  return stringValue_;
}
// The raw setters and the mutable accessors do not touch the type. Code that stores a value has to
// set the matching type as well, or the read-outs below will look at another member.
void HLXVariable::_setIntegerValue(int64_t value) {
  integerValue_ = value;
}
int64_t HLXVariable::integerValue() const {
  return integerValue_;
}
void HLXVariable::_setFloatValue(double value) {
  floatValue_ = value;
}
double HLXVariable::floatValue() const {
  return floatValue_;
}
ucstringlist &HLXVariable::mutableListValue() {
  return listValue_;
}
const ucstringlist &HLXVariable::listValue() const {
  return listValue_;
}
HLXDateTime &HLXVariable::mutableTimestampValue() {
  return timestampValue_;
}
const HLXDateTime &HLXVariable::timestampValue() const {
  return timestampValue_;
}
void HLXVariable::setType(HLXVariableType type) {
  type_ = type;
}
HLXVariableType HLXVariable::type() const {
  return type_;
}
HLXVariableArray &HLXVariable::mutableArrayValue() {
  return arrayValue_;
}
const HLXVariableArray &HLXVariable::arrayValue() const {
  return arrayValue_;
}

void HLXVariable::setName(const ucstring &name) {
  // The shown name and its normalised form are set together here. Writing through mutableName
  // alone would leave the two out of step.
  mutableName() = stringTrim(name);
  mutableNameUppercase() = stringNormalize(name);
}

// Resets the type and the value members except timestampValue_, which keeps its old moment.
// coerceToType relies on that when it changes only the type. With clearName false the variable
// stays known under its name.
void HLXVariable::clear(bool clearName) {
  setType(varTypeNone);
  if (clearName)
    setName(ucstring());
  mutableStringValue().clear();
  _setIntegerValue(0);
  _setFloatValue(0.0);
  mutableArrayValue().mutableVariableArray().clear();
  mutableListValue().clear();
}

void HLXVariable::copyFromVariable(const HLXVariable &source) {
  // Without this check the variable would needlessly clear and rebuild its own value.
  if (&source == this)
    return;
  setName(source.name());
  // The type, and in each case below the value, is read before clear. The source may be an element
  // of this variable's own array, and clearing the array destroys it, so the source must not be
  // used afterwards.
  const HLXVariableType sourceType = source.type();
  switch (sourceType) {
  case varTypeNone:
    clear(false);
    break;
  case varTypeString:
  case varTypeFloatString: {
    ucstring text = source.stringValue();
    clear(false);
    setType(sourceType);
    mutableStringValue() = std::move(text);
    break;
  }
  case varTypeInteger:
  case varTypePointer: {
    const int64_t value = source.integerValue();
    clear(false);
    setType(sourceType);
    _setIntegerValue(value);
    break;
  }
  case varTypeFloat: {
    const double value = source.floatValue();
    clear(false);
    setType(sourceType);
    _setFloatValue(value);
    break;
  }
  case varTypeArray: {
    HLXVariableArray copy(source.arrayValue());
    clear(false);
    setType(sourceType);
    // The array was already copied above, so swapping its elements in avoids a second copy.
    mutableArrayValue().mutableVariableArray().swap(copy.mutableVariableArray());
    break;
  }
  case varTypeList: {
    ucstringlist items = source.listValue();
    clear(false);
    setType(sourceType);
    mutableListValue() = std::move(items);
    break;
  }
  case varTypeDate:
  case varTypeTime:
  case varTypeTimestamp: {
    HLXDateTime value(source.timestampValue());
    clear(false);
    setType(sourceType);
    mutableTimestampValue().setDateTime(value);
    break;
  }
  default:
    // For an unknown type only the name has been taken over; the old type and value stay.
    break;
  }
}

// Tells whether the value is the zero value of its type, not whether one was ever set: the integer
// 0, a null pointer and a time of midnight count as empty.
bool HLXVariable::empty() const {
  switch (type()) {
  case varTypeString:
    return stringValue().empty();
  case varTypeInteger:
  case varTypePointer:
    return integerValue() == 0;
  case varTypeFloat:
    return floatValue() == 0.0;
  case varTypeFloatString:
    return stringValue().empty() || stringToDouble(stringValue()) == 0.0;
  case varTypeArray:
    return arrayValue().variableArray().empty();
  case varTypeList:
    return listValue().empty();
  case varTypeDate: {
    const HLXDateTimeComponents date = timestampValue().decodeDate();
    // The first day of year 1 stands for no date. The timestamp case below combines this day with
    // midnight.
    return date.year == 1 && date.month == 1 && date.day == 1;
  }
  case varTypeTime: {
    const HLXDateTimeComponents time = timestampValue().decodeTime();
    return time.hour == 0 && time.minute == 0 && time.second == 0 && time.millisecond == 0;
  }
  case varTypeTimestamp: {
    const HLXDateTimeComponents moment = timestampValue().decodeDateTime();
    return moment.year == 1 && moment.month == 1 && moment.day == 1 && moment.hour == 0 &&
           moment.minute == 0 && moment.second == 0 && moment.millisecond == 0;
  }
  default:
    return true;
  }
}

// Reads the value as a whole number without changing the variable. Floats lose their fraction
// toward zero, so 2.9 gives 2 and -2.9 gives -2; arrays and lists give their number of elements.
int64_t HLXVariable::variableAsInteger() const {
  switch (type()) {
  case varTypeString:
    return stringToInteger(stringValue(), 10);
  case varTypeInteger:
  case varTypePointer:
    return integerValue();
  case varTypeFloat:
    return truncateToInteger(floatValue());
  case varTypeFloatString:
    return truncateToInteger(stringToDouble(stringValue()));
  case varTypeArray:
    return static_cast<int64_t>(arrayValue().variableArray().size());
  case varTypeList:
    return static_cast<int64_t>(listValue().size());
  case varTypeDate:
  case varTypeTime:
  case varTypeTimestamp:
    return static_cast<int64_t>(timestampValue().seconds());
  default:
    return 0;
  }
}

// Numbers are true only above zero, so this is not the opposite of empty: -5 is neither empty nor
// true. A float of 0.5 is true although variableAsInteger gives 0 for it. Dates, times and
// timestamps are false whatever they hold.
bool HLXVariable::variableAsBoolean() const {
  switch (type()) {
  case varTypeString:
    return stringParseBoolean(stringValue());
  case varTypeInteger:
  case varTypePointer:
    return integerValue() > 0;
  case varTypeFloat:
    return floatValue() > 0.0;
  case varTypeFloatString:
    return stringToDouble(stringValue()) > 0.0;
  case varTypeArray:
    return !arrayValue().variableArray().empty();
  case varTypeList:
    return !listValue().empty();
  default:
    return false;
  }
}

void HLXVariable::copyVariableToList(ucstringlist *list) const {
  if (list == nullptr)
    return;
  // The list is emptied first, so a variable without a type or with an empty string leaves an
  // empty list rather than the caller's old items.
  list->clear();
  switch (type()) {
  case varTypeString:
    if (!stringValue().empty())
      stringlistAppendLines(list, stringValue(), false);
    break;
  case varTypeInteger:
    list->push_back(ucstringFromString(stringFromInteger(integerValue())));
    break;
  case varTypeFloat:
    list->push_back(ucstringFromString(stringFromDouble(floatValue(), 6)));
    break;
  case varTypeFloatString:
    list->push_back(stringValue());
    break;
  case varTypeArray:
    // A whole array becomes one item in its braces form, while a list variable is copied item by
    // item.
    list->push_back(variableAsString(lineEndingCR));
    break;
  case varTypeList:
    *list = listValue();
    break;
  case varTypeDate:
  case varTypeTime:
  case varTypeTimestamp:
    list->push_back(dateTimeText(type(), timestampValue()));
    break;
  case varTypePointer:
    // The list gets a word, not the address.
    list->push_back(ucstringFromUTF8CStr(integerValue() != 0 ? "Pointer" : "NULL"));
    break;
  default:
    break;
  }
}

void HLXVariable::coerceToType(HLXVariableType newType) {
  const HLXVariableType oldType = type();
  // These comparisons rely on the numeric order of the type enumerators, so reordering those
  // changes which conversions are accepted. A refused conversion leaves the variable untouched and
  // is not reported.
  if (newType < varTypeString || newType > varTypeTimestamp || newType == oldType ||
      oldType < varTypeNone || oldType > varTypePointer)
    return;

  // The text of the old value, as a string conversion gives it.
  auto oldText = [&]() -> ucstring {
    // Reads the members when it is called, so it has to run before clear. The same holds for
    // oldNumber below.
    switch (oldType) {
    case varTypeString:
    case varTypeFloatString:
      return stringValue();
    case varTypeInteger:
      return ucstringFromString(stringFromInteger(integerValue()));
    case varTypeFloat:
      return ucstringFromString(stringFromDouble(floatValue(), 6));
    case varTypeArray:
    case varTypeList:
      return variableAsString(lineEndingCR);
    case varTypeDate:
    case varTypeTime:
    case varTypeTimestamp:
      return dateTimeText(oldType, timestampValue());
    case varTypePointer:
      return ucstringFromUTF8CStr(integerValue() != 0 ? "Pointer" : "NULL");
    default:
      return ucstring();
    }
  };
  // The old value as a number, for the numeric targets.
  auto oldNumber = [&]() -> double {
    switch (oldType) {
    case varTypeString:
    case varTypeFloatString:
      return stringToDouble(stringValue());
    case varTypeInteger:
    case varTypePointer:
      return static_cast<double>(integerValue());
    case varTypeFloat:
      return floatValue();
    case varTypeArray:
      return static_cast<double>(arrayValue().variableArray().size());
    case varTypeList:
      return static_cast<double>(listValue().size());
    case varTypeDate:
    case varTypeTime:
    case varTypeTimestamp:
      return static_cast<double>(timestampValue().seconds());
    default:
      return 0.0;
    }
  };

  switch (newType) {
  case varTypeString: {
    // A float string already holds its text in the string member and is left as it is, so its type
    // remains float string after this call.
    if (oldType == varTypeFloatString)
      return;
    ucstring text = oldText();
    clear(false);
    setType(varTypeString);
    mutableStringValue() = std::move(text);
    return;
  }
  case varTypeInteger: {
    // A pointer already keeps its value in the integer member; value and type both stay as they
    // are.
    if (oldType == varTypePointer)
      return;
    int64_t value = 0;
    // A string is read directly as an integer and not through oldNumber, because a double holds
    // whole numbers exactly only up to 2 to the power 53. By that route 9007199254740993 would end
    // in 2.
    if (oldType == varTypeString)
      value = stringToInteger(stringValue(), 10);
    else if (oldType == varTypeFloatString)
      value = truncateToInteger(stringToDouble(stringValue()));
    else
      value = variableAsInteger();
    clear(false);
    setType(varTypeInteger);
    _setIntegerValue(value);
    return;
  }
  case varTypeFloat: {
    const double value = oldNumber();
    clear(false);
    setType(varTypeFloat);
    _setFloatValue(value);
    return;
  }
  case varTypeFloatString: {
    // A variable without a type gets a fixed text; the others go through their number, so a list
    // of three items gives the text of 3.0.
    ucstring text =
        oldType == varTypeNone ? "0.0"_uc : ucstringFromString(stringFromDouble(oldNumber(), 6));
    clear(false);
    setType(varTypeFloatString);
    mutableStringValue() = std::move(text);
    return;
  }
  case varTypeArray: {
    HLXVariableArray working;
    // The element is built from this variable while it still has its old type and value, hence
    // before clear. A list becomes a single element of type list, not one element per item.
    addAsUnnamedElement(working, *this);
    clear(false);
    setType(varTypeArray);
    mutableArrayValue().copyFromVariableArray(working);
    return;
  }
  case varTypeList: {
    ucstringlist items;
    // Text is split into one item per line, and empty text gives an empty list. Other values
    // become exactly one item, even an array with many elements.
    if (oldType == varTypeString || oldType == varTypeFloatString) {
      if (!stringValue().empty())
        stringlistAppendLines(&items, stringValue(), false);
    } else if (oldType != varTypeNone) {
      items.push_back(oldText());
    }
    clear(false);
    setType(varTypeList);
    mutableListValue() = std::move(items);
    return;
  }
  default:
    break;
  }

  // The three date kinds: the new value is computed on a working value that starts at now.
  HLXDateTime working;
  bool computed = true;
  // The target type chooses the parser, so the same text may be read as a date, as a time or as
  // both.
  auto readText = [&](const ucstring &text) {
    const std::string bytes = ucstringToUTF8String(text);
    if (newType == varTypeDate)
      working.setDateString(bytes);
    else if (newType == varTypeTime)
      working.setTimeString(bytes);
    else
      working.setDateTimeString(bytes);
  };
  switch (oldType) {
  case varTypeString:
    readText(stringValue());
    break;
  case varTypeList:
    // Only the first item of a list is read; with none there is nothing to compute.
    if (listValue().empty())
      computed = false;
    else
      readText(listValue().front());
    break;
  case varTypeInteger:
    // The cast keeps the low 32 bits, so -1 becomes 4294967295 and 4294967301 becomes 5. Floats
    // take the other route and saturate in secondsFromDouble.
    working.setSeconds(static_cast<uint32_t>(integerValue()));
    break;
  case varTypeFloat:
    working.setSeconds(secondsFromDouble(floatValue()));
    break;
  case varTypeFloatString:
    working.setSeconds(secondsFromDouble(stringToDouble(stringValue())));
    break;
  case varTypeDate:
    if (newType == varTypeTimestamp) {
      HLXDateTimeComponents components = timestampValue().decodeDate();
      working.encodeDateTime(components);
    } else {
      // A date holds no time of day to convert, so date to time changes only the type. The time
      // case below does the same for time to date.
      computed = false;
    }
    break;
  case varTypeTime:
    if (newType == varTypeTimestamp) {
      HLXDateTimeComponents components = timestampValue().decodeTime();
      // A time has no day, so the timestamp gets the first day of year 1, the same day that empty
      // treats as no date. Midnight therefore converts to a timestamp that counts as empty.
      components.year = 1;
      components.month = 1;
      components.day = 1;
      working.encodeDateTime(components);
    } else {
      computed = false;
    }
    break;
  case varTypeTimestamp:
    // Equal types were turned away at the start, so the other branch can only mean a time.
    if (newType == varTypeDate)
      working.encodeDate(timestampValue().decodeDate());
    else
      working.encodeTime(timestampValue().decodeTime());
    break;
  default:
    // Variables without a type, arrays and pointers have no reading as a date.
    computed = false;
    break;
  }
  // Without a computed value only the type changes: the timestamp member keeps what it held.
  clear(false);
  // The new moment was computed in working because the old value had to be readable until here.
  setType(newType);
  if (computed)
    mutableTimestampValue().setDateTime(working);
}

// Gives the value as text without changing the variable. The line ending matters only for lists,
// including lists nested in arrays.
ucstring HLXVariable::variableAsString(StringLineEndingType ending) const {
  switch (type()) {
  case varTypeString:
  case varTypeFloatString:
    return stringValue();
  case varTypeInteger:
    return ucstringFromString(stringFromInteger(integerValue()));
  case varTypeFloat:
    return ucstringFromString(stringFromDouble(floatValue(), 6));
  case varTypeArray: {
    const HLXVariableList &variables = arrayValue().variableArray();
    // An empty array gives empty text, not a pair of braces.
    if (variables.empty())
      return ucstring();
    ucstring text = "{"_uc;
    bool first = true;
    for (const HLXVariable &variable : variables) {
      if (!first)
        text += "; "_uc;
      first = false;
      // An integer 3 named Count followed by an unnamed string x gives {Count=3; x}. Nested arrays
      // repeat the form through the recursive call. Nothing is escaped, so a value that contains a
      // semicolon or a brace cannot be told apart from the structure.
      if (!variable.name().empty()) {
        text += variable.name();
        text += u'=';
      }
      text += variable.variableAsString(ending);
    }
    text += u'}';
    return text;
  }
  case varTypeList:
    return stringlistJoinWithLineEnding(listValue(), ending);
  case varTypeDate:
  case varTypeTime:
  case varTypeTimestamp:
    return dateTimeText(type(), timestampValue());
  case varTypePointer:
    return ucstringFromUTF8CStr(integerValue() != 0 ? "Pointer" : "NULL");
  default:
    return ucstring();
  }
}
