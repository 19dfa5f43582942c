// The variable array: lookups, name rules, and the add and set families of typed stores.
#include "mailplugin/core/HLXVariableArray.h"

#include "mailplugin/text/StringHelpers.h"

#include <cstring>
#include <functional>

namespace {

// Accepts both quote kinds; callers compare the first and last units themselves, so a text opened
// by one kind and closed by the other does not count as quoted.
bool isQuote(unichar unit) {
  return unit == u'"' || unit == u'\'';
}

// The value of a text under the quote rule: a trimmed text enclosed in one kind of quote gives
// what lies between them; any other text is kept exactly as given.
ucstring unquotedValue(const ucstring &text) {
  // The trimmed copy is used to find the quotes, while the untrimmed text is what an unquoted
  // value gives back. So ` "a b" ` gives `a b`, ` a b ` keeps its outer blanks, and `"a'` stays as
  // it is.
  const ucstring trimmed = stringTrim(text);
  if (!trimmed.empty() && isQuote(trimmed.front()) && trimmed.back() == trimmed.front()) {
    // A lone quote matches itself as first and last unit. Without this test, size minus 2 would
    // wrap around for a size of 1.
    if (trimmed.size() < 2)
      return ucstring();
    return trimmed.substr(1, trimmed.size() - 2);
  }
  return text;
}

// One item per line; an empty text gives one empty item.
ucstringlist linesOf(const ucstring &text) {
  // The quotes must be gone before the text gets here, because the split knows nothing of them: a
  // quote left on would become part of the first or last item.
  ucstringlist lines;
  stringlistAppendLines(&lines, text, false);
  return lines;
}

// The key must already be normalized by the caller. Lookups do that once before their loop, so a
// walk over the list costs one comparison a variable and no new strings.
bool keyMatches(const HLXVariable &variable, const ucstring &key) {
  // Equal code units are equal bytes: one memcmp instead of a unit-by-unit loop.
  const ucstring &candidate = variable.nameUppercase();
  // The sizes are compared first, which keeps memcmp within both buffers and stops a key from
  // matching a longer name that merely starts with it.
  return candidate.size() == key.size() &&
         std::memcmp(candidate.data(), key.data(), key.size() * sizeof(unichar)) == 0;
}

// Looks for the characters that would confuse the text form if they stood in a name. An empty key
// passes, so unnamed variables are allowed.
bool holdsForbiddenCharacter(const ucstring &key) {
  for (unichar unit : key) {
    switch (unit) {
    case u'"':
    case u'\'':
    case u'$':
    case u'{':
    case u'}':
    case u';':
      return true;
    default:
      break;
    }
  }
  return false;
}

// Reads the text of an array variable in braces into a fresh array. The missing-braces message
// is built by the caller, which knows how its family words it.
enum class BracedReadResult { read, notBraced, readerFailed };

// The result goes into an array the caller supplies, apart from the one being changed, so a failed
// reading leaves the caller's own variables alone. `{ a=1 }` gives one variable named a. A blank
// text counts as an empty array even without braces.
BracedReadResult readBracedArray(const ucstring &text, HLXVariableArray &array,
                                 ucstring *readerError) {
  const ucstring trimmed = stringTrim(text);
  if (trimmed.empty())
    return BracedReadResult::read;
  if (trimmed.size() < 2 || trimmed.front() != u'{' || trimmed.back() != u'}')
    return BracedReadResult::notBraced;
  // For `{ a=1 }` of 7 units, the 5 between the braces are cut out and trimmed to `a=1`.
  const ucstring inner = stringTrim(trimmed.substr(1, trimmed.size() - 2));
  // The empty pair `{}` must stop here: given a blank text, parseVariables would store one unnamed
  // empty string, and the array would no longer be empty.
  if (inner.empty())
    return BracedReadResult::read;
  *readerError = array.parseVariables(inner, false, false, false);
  return readerError->empty() ? BracedReadResult::read : BracedReadResult::readerFailed;
}

} // namespace

HLXVariableArray::HLXVariableArray() = default;

// Copies the list variable by variable through the copy constructor of HLXVariable, so the new
// array has its own list nodes and iterators into the source do not point into it.
HLXVariableArray::HLXVariableArray(const HLXVariableArray &source)
    : variables_(source.variables_) {}

HLXVariableArray::~HLXVariableArray() = default;

// The other methods reach the list through this virtual accessor and its const twin instead of the
// field, so a derived class that overrides them redirects lookups and stores alike. The copy
// constructor is the exception, since it reads the field.
HLXVariableList &HLXVariableArray::mutableVariableArray() {
  return variables_;
}
const HLXVariableList &HLXVariableArray::variableArray() const {
  return variables_;
}

// Walks from the front, so with duplicate names, which the add family permits, the earliest one is
// found. The position may be null when the caller wants just a yes or no.
bool HLXVariableArray::variableWithName(const ucstring &name,
                                        HLXVariableList::const_iterator *position) const {
  const ucstring key = stringNormalize(name);
  const HLXVariableList &variables = variableArray();
  for (auto it = variables.begin(); it != variables.end(); ++it) {
    if (keyMatches(*it, key)) {
      if (position != nullptr)
        *position = it;
      return true;
    }
  }
  return false;
}

// The iterator handed out stays valid while other variables are added or removed, as std::list
// guarantees, and dies when its own variable is erased or the list is cleared.
bool HLXVariableArray::mutableVariableWithName(const ucstring &name,
                                               HLXVariableList::iterator *position) {
  const ucstring key = stringNormalize(name);
  HLXVariableList &variables = mutableVariableArray();
  for (auto it = variables.begin(); it != variables.end(); ++it) {
    if (keyMatches(*it, key)) {
      if (position != nullptr)
        *position = it;
      return true;
    }
  }
  return false;
}

// Positions count from zero: with three variables, 2 reaches the last one and 3 answers false.
// Reaching a position takes a walk along the list, so a loop over indexes costs quadratic time.
bool HLXVariableArray::variableAtIndex(uint64_t index,
                                       HLXVariableList::const_iterator *position) const {
  const HLXVariableList &variables = variableArray();
  // The bound must be tested before the walk, because std::advance past the end of a list is
  // undefined.
  if (index >= variables.size())
    return false;
  auto it = variables.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  if (position != nullptr)
    *position = it;
  return true;
}

// The same walk as variableAtIndex, but over the mutable list; setNameOfVariableAtIndex uses it to
// rename in place.
bool HLXVariableArray::mutableVariableAtIndex(uint64_t index, HLXVariableList::iterator *position) {
  HLXVariableList &variables = mutableVariableArray();
  if (index >= variables.size())
    return false;
  auto it = variables.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  if (position != nullptr)
    *position = it;
  return true;
}

// The error text quotes the name as the caller gave it, while both tests run on the normalized
// key.
ucstring HLXVariableArray::variableNameIsValid(const ucstring &name, bool checkDuplicates) const {
  const ucstring key = stringNormalize(name);
  if (holdsForbiddenCharacter(key))
    return "Invalid Variable Name: "_uc + name +
           "; Variable Names cannot contain the following: \",',$,{,},;"_uc;
  // Unnamed variables are exempt from the duplicate test, since an array may hold several of them.
  if (checkDuplicates && !key.empty() && variableWithName(key, nullptr))
    return "Duplicate Variable Name: "_uc + name;
  return ucstring();
}

// Renames in place, so the value and the place in the list stay. The duplicate test comes before
// the index test, so a call that fails both reports the duplicate.
ucstring HLXVariableArray::setNameOfVariableAtIndex(const ucstring &name, uint64_t index,
                                                    bool checkDuplicates) {
  const ucstring trimmed = stringTrim(name);
  if (checkDuplicates && !trimmed.empty() && variableWithName(trimmed, nullptr))
    return "There is already a variable named "_uc + name + "."_uc;
  HLXVariableList::iterator position;
  if (!mutableVariableAtIndex(index, &position))
    return "A variable with index "_uc + ucstringFromString(std::to_string(index)) +
           " was not found."_uc;
  // Going through setName keeps the stored lookup key in step with the name; lookups compare that
  // key, and a name changed without it would not be found.
  position->setName(trimmed);
  return ucstring();
}

namespace {

// The common steps of the add family: check the trimmed name unless the caller did, build the
// variable once and append a copy.
ucstring appendNew(HLXVariableArray &array, const ucstring &name, bool nameChecked,
                   HLXVariableType type, const std::function<void(HLXVariable &)> &store) {
  // The callers differ in the type and in what store writes. Store runs on a local variable before
  // anything is appended, so a name error leaves the array as it was.
  const ucstring trimmed = stringTrim(name);
  if (!trimmed.empty() && !nameChecked) {
    ucstring error = array.variableNameIsValid(trimmed, false);
    if (!error.empty())
      return error;
  }
  HLXVariable variable;
  variable.setName(trimmed);
  // clear sets the type to varTypeNone, so setType has to come after it. Passing false keeps the
  // name that was just set.
  variable.clear(false);
  variable.setType(type);
  store(variable);
  array.mutableVariableArray().push_back(variable);
  return ucstring();
}

// The common steps of the set family: replace the first variable of that name in place, or
// append a new one.
ucstring replaceOrAppend(HLXVariableArray &array, const ucstring &name, HLXVariableType type,
                         const std::function<void(HLXVariable &)> &store) {
  // A copy of the name is taken before anything is cleared, so the caller may pass a reference to
  // a name held in this array. Blank names are refused because a lookup for one would match the
  // first unnamed variable.
  const ucstring trimmed = stringTrim(name);
  if (trimmed.empty())
    return "Variable Name was blank."_uc;
  HLXVariableList::iterator position;
  if (array.mutableVariableWithName(trimmed, &position)) {
    // The name is set again because a match ignores letter case: setting `Path` over a variable
    // named `PATH` leaves it spelled `Path`, at its old place in the list.
    position->setName(trimmed);
    position->clear(false);
    position->setType(type);
    // Store must run once a call: the array stores swap their contents in, and a second run would
    // swap them out again. This branch returns right after it for that reason.
    store(*position);
    return ucstring();
  }
  HLXVariable variable;
  variable.setName(trimmed);
  variable.clear(false);
  variable.setType(type);
  store(variable);
  array.mutableVariableArray().push_back(variable);
  return ucstring();
}

// A blank text counts as 0 and is not handed to the conversion. Serves both the add and the set
// family.
int64_t integerFromText(const ucstring &text) {
  const ucstring trimmed = stringTrim(text);
  return trimmed.empty() ? 0 : stringToInteger(trimmed, 10);
}

// The counterpart of integerFromText for floats: blank gives 0.0.
double floatFromText(const ucstring &text) {
  const ucstring trimmed = stringTrim(text);
  return trimmed.empty() ? 0.0 : stringToDouble(trimmed);
}

} // namespace

// The trimmed name serves the check alone; the variable is appended as a copy with its name, type
// and value as they stand.
ucstring HLXVariableArray::addVariable(const HLXVariable &variable, bool nameChecked) {
  const ucstring trimmed = stringTrim(variable.name());
  if (!trimmed.empty() && !nameChecked) {
    ucstring error = variableNameIsValid(trimmed, false);
    if (!error.empty())
      return error;
  }
  mutableVariableArray().push_back(variable);
  return ucstring();
}

ucstring HLXVariableArray::addStringVariable(const ucstring &name, const ucstring &value,
                                             bool nameChecked) {
  // Quotes are removed before the store, so `"12"` becomes a string of the two characters 12, not
  // a number.
  ucstring text = unquotedValue(value);
  return appendNew(*this, name, nameChecked, varTypeString,
                   [&](HLXVariable &variable) { variable.mutableStringValue() = text; });
}

ucstring HLXVariableArray::addListVariable(const ucstring &name, const ucstring &value,
                                           bool nameChecked) {
  // The quotes are taken off the text as a whole, not off single items: a quoted text of two lines
  // a and b gives the items a and b.
  ucstringlist items = linesOf(unquotedValue(value));
  return appendNew(*this, name, nameChecked, varTypeList,
                   [&](HLXVariable &variable) { variable.mutableListValue() = items; });
}

ucstring HLXVariableArray::addListVariable(const ucstring &name, const ucstringlist &value,
                                           bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeList,
                   [&](HLXVariable &variable) { variable.mutableListValue() = value; });
}

// The name is checked before the text is read, so a bad name costs no parsing. appendNew is then
// told that the name is checked.
ucstring HLXVariableArray::addArrayVariable(const ucstring &name, const ucstring &value,
                                            bool nameChecked) {
  const ucstring trimmedName = stringTrim(name);
  if (!trimmedName.empty() && !nameChecked) {
    ucstring error = variableNameIsValid(trimmedName, false);
    if (!error.empty())
      return error;
  }
  HLXVariableArray nested;
  ucstring readerError;
  switch (readBracedArray(value, nested, &readerError)) {
  case BracedReadResult::notBraced: {
    ucstring error = "Start and End Curly Brackets not found for Array Variable"_uc;
    if (!trimmedName.empty())
      error += " named "_uc + trimmedName;
    return error + "."_uc;
  }
  case BracedReadResult::readerFailed:
    return readerError;
  case BracedReadResult::read:
    break;
  }
  return appendNew(*this, name, true, varTypeArray, [&](HLXVariable &variable) {
    // The swap hands over the list that was read without copying its variables. The list is used
    // once, so it does not matter that nested is left empty.
    variable.mutableArrayValue().mutableVariableArray().swap(nested.mutableVariableArray());
  });
}

ucstring HLXVariableArray::addArrayVariable(const ucstring &name, const HLXVariableArray &value,
                                            bool nameChecked) {
  // The value is copied into the new variable before that variable is appended, so an array can be
  // added to itself: the copy holds the contents from before the call.
  return appendNew(*this, name, nameChecked, varTypeArray, [&](HLXVariable &variable) {
    variable.mutableArrayValue().copyFromVariableArray(value);
  });
}

// Text that is not blank goes through stringToInteger; the overload below does the name check and
// the store.
ucstring HLXVariableArray::addIntegerVariable(const ucstring &name, const ucstring &value,
                                              bool nameChecked) {
  return addIntegerVariable(name, integerFromText(value), nameChecked);
}

ucstring HLXVariableArray::addIntegerVariable(const ucstring &name, int64_t value,
                                              bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeInteger,
                   [&](HLXVariable &variable) { variable._setIntegerValue(value); });
}

ucstring HLXVariableArray::addFloatVariable(const ucstring &name, const ucstring &value,
                                            bool nameChecked) {
  return addFloatVariable(name, floatFromText(value), nameChecked);
}

ucstring HLXVariableArray::addFloatVariable(const ucstring &name, double value, bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeFloat,
                   [&](HLXVariable &variable) { variable._setFloatValue(value); });
}

// Keeps the text exactly as given, without trimming, removing quotes or testing that it is a
// number, unlike addFloatVariable, which converts it.
ucstring HLXVariableArray::addFloatStringVariable(const ucstring &name, const ucstring &value,
                                                  bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeFloatString,
                   [&](HLXVariable &variable) { variable.mutableStringValue() = value; });
}

// The date, time and timestamp versions store the whole date-time by the same call and differ in
// the type they set. The store is needed even after clear, since clear leaves the date-time alone.
ucstring HLXVariableArray::addDateVariable(const ucstring &name, const HLXDateTime &value,
                                           bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeDate, [&](HLXVariable &variable) {
    variable.mutableTimestampValue().setDateTime(value);
  });
}

ucstring HLXVariableArray::addTimeVariable(const ucstring &name, const HLXDateTime &value,
                                           bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeTime, [&](HLXVariable &variable) {
    variable.mutableTimestampValue().setDateTime(value);
  });
}

ucstring HLXVariableArray::addTimestampVariable(const ucstring &name, const HLXDateTime &value,
                                                bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypeTimestamp, [&](HLXVariable &variable) {
    variable.mutableTimestampValue().setDateTime(value);
  });
}

// Stores the address as a number in the integer field. The array takes no ownership, so the object
// must outlive the use of the address by whoever reads it back.
ucstring HLXVariableArray::addPointerVariable(const ucstring &name, const void *value,
                                              bool nameChecked) {
  return appendNew(*this, name, nameChecked, varTypePointer, [&](HLXVariable &variable) {
    variable._setIntegerValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(value)));
  });
}

ucstring HLXVariableArray::setStringVariable(const ucstring &name, const ucstring &value) {
  // The text is copied before replaceOrAppend clears the variable, so value may refer to the very
  // string that is being replaced.
  ucstring text = unquotedValue(value);
  return replaceOrAppend(*this, name, varTypeString,
                         [&](HLXVariable &variable) { variable.mutableStringValue() = text; });
}

ucstring HLXVariableArray::setListVariable(const ucstring &name, const ucstring &value) {
  ucstringlist items = linesOf(unquotedValue(value));
  return replaceOrAppend(*this, name, varTypeList,
                         [&](HLXVariable &variable) { variable.mutableListValue() = items; });
}

// The text is read completely before the variable is touched: missing braces or a reading error
// leave an existing value in place. The name is tested first because the messages below quote it.
ucstring HLXVariableArray::setArrayVariable(const ucstring &name, const ucstring &value) {
  const ucstring trimmedName = stringTrim(name);
  if (trimmedName.empty())
    return "Variable Name was blank."_uc;
  HLXVariableArray nested;
  ucstring readerError;
  switch (readBracedArray(value, nested, &readerError)) {
  case BracedReadResult::notBraced:
    return "Start and End Curly Brackets not found for Array Variable named "_uc + trimmedName +
           "."_uc;
  case BracedReadResult::readerFailed:
    return readerError;
  case BracedReadResult::read:
    break;
  }
  return replaceOrAppend(*this, name, varTypeArray, [&](HLXVariable &variable) {
    variable.mutableArrayValue().mutableVariableArray().swap(nested.mutableVariableArray());
  });
}

ucstring HLXVariableArray::setIntegerVariable(const ucstring &name, const ucstring &value) {
  return setIntegerVariable(name, integerFromText(value));
}

ucstring HLXVariableArray::setIntegerVariable(const ucstring &name, int64_t value) {
  return replaceOrAppend(*this, name, varTypeInteger,
                         [&](HLXVariable &variable) { variable._setIntegerValue(value); });
}

ucstring HLXVariableArray::setFloatVariable(const ucstring &name, const ucstring &value) {
  const double number = floatFromText(value);
  return replaceOrAppend(*this, name, varTypeFloat,
                         [&](HLXVariable &variable) { variable._setFloatValue(number); });
}

void HLXVariableArray::removeVariable(const ucstring &name) {
  const ucstring trimmed = stringTrim(name);
  // Without this test a blank name would match, and erase, the first unnamed variable.
  if (trimmed.empty())
    return;
  HLXVariableList::iterator position;
  // Removes the first match; later variables of the same name stay, and the next one becomes the
  // match for lookups.
  if (mutableVariableWithName(trimmed, &position))
    mutableVariableArray().erase(position);
}

void HLXVariableArray::copyFromVariableArray(const HLXVariableArray &source) {
  // Copying an array onto itself must stop here, as the clear below would empty the source as
  // well. For the same reason the source must not be an array nested in one of this array's
  // variables.
  if (&source == this)
    return;
  HLXVariableList &variables = mutableVariableArray();
  variables.clear();
  for (const HLXVariable &sourceVariable : source.variableArray()) {
    // The new variable is created in the list and filled there, which saves building a temporary
    // one and copying it.
    variables.emplace_back();
    variables.back().copyFromVariable(sourceVariable);
  }
}
