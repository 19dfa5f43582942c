// The text form of variable arrays: the writer, the reader and typing a variable from its text.
#include "mailplugin/core/HLXVariableArray.h"

#include <functional>
#include <string_view>
#include <unordered_set>

#include "mailplugin/text/StringHelpers.h"

namespace {

// Hashes a name key by its code units.
struct NameKeyHash {
  // Gives equal keys equal hashes because equal code units have equal bytes. The length is passed
  // along, so a zero unit does not cut the key short. The view lives just for the call and copies
  // nothing.
  size_t operator()(const ucstring &key) const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char *>(key.data()), key.size() * sizeof(unichar)));
  }
};

const unichar kCarriageReturn = 0x000D;
// Counts readings under way on one thread, the outermost included, so the outer text and 199
// arrays inside one another can be read.
const int kMaximumArrayNesting = 200;
const unichar kLineFeed = 0x000A;

bool isQuote(unichar unit) {
  return unit == u'"' || unit == u'\'';
}

// Either character alone is enough. classifyText uses this to tell a list from a string.
bool holdsLineBreak(const ucstring &text) {
  return text.find(kCarriageReturn) != ucstring::npos || text.find(kLineFeed) != ucstring::npos;
}

// A text the writer puts between double quotes: the characters the reader treats specially
// inside a quoted value get a backslash, and each line break becomes "<CR>" so that the value
// stays on its line.
ucstring quotedForWriting(const ucstring &text) {
  // With these rules `say "hi"` is written as `"say \"hi\""`, and the reader drops the backslashes
  // again.
  ucstring quoted;
  quoted.reserve(text.size() + 2);
  quoted += u'"';
  for (size_t index = 0; index < text.size(); ++index) {
    const unichar unit = text[index];
    if (unit == u'"' || unit == u'\\' || unit == u'?') {
      quoted += u'\\';
      quoted += unit;
    } else if (unit == kCarriageReturn || unit == kLineFeed) {
      // A carriage return followed by a line feed is one line break, so the line feed is stepped
      // over; otherwise the reader would find an additional empty line.
      if (unit == kCarriageReturn && index + 1 < text.size() && text[index + 1] == kLineFeed)
        ++index;
      quoted += "<CR>"_uc;
    } else {
      quoted += unit;
    }
  }
  quoted += u'"';
  return quoted;
}

// Separators stand between items only, so three items get two. An empty item still keeps its
// separators, and an empty list gives an empty text.
ucstring joinedWith(const ucstringlist &items, const ucstring &separator) {
  ucstring joined;
  for (size_t index = 0; index < items.size(); ++index) {
    if (index != 0)
      joined += separator;
    joined += items[index];
  }
  return joined;
}

// Turns `a<CR>b` into two lines within one value, undoing what the writer did. It runs before the
// type is chosen, because the line break is what makes the value a list.
void replaceCarriageReturnMarkers(ucstring &text) {
  static const ucstring marker = "<CR>"_uc;
  size_t position = text.find(marker);
  while (position != ucstring::npos) {
    text.replace(position, marker.size(), 1, kCarriageReturn);
    // Four units have shrunk to one, so the search goes on right behind the inserted carriage
    // return.
    position = text.find(marker, position + 1);
  }
}

// A plain number: ASCII digits with at most one full stop, optionally after a leading minus sign;
// not a lone minus sign or full stop.
bool isPlainNumber(const ucstring &text, bool *hasFullStop) {
  // `-5` and `1.5` pass; `+5`, `1e3` and `5-` do not and are kept as text. The flag is written on
  // success alone, so callers must not read it after false.
  if (text.empty())
    return false;
  size_t fullStops = 0;
  size_t digits = 0;
  for (size_t index = 0; index < text.size(); ++index) {
    const unichar unit = text[index];
    if (unit >= u'0' && unit <= u'9')
      ++digits;
    else if (unit == u'.')
      ++fullStops;
    else if (!(unit == u'-' && index == 0))
      return false;
  }
  if (fullStops > 1)
    return false;
  if (text.size() == 1 && (text[0] == u'-' || text[0] == u'.'))
    return false;
  *hasFullStop = fullStops == 1;
  return true;
}

// What the look of a trimmed, non-empty text makes of it.
enum class TextKind { quotedString, quotedList, array, integer, floatNumber, list, string };

// The order of the tests decides the type: `"12"` is a string because quotes are tested before
// numbers, and 12 and 13 on two lines are a list because a line break is not part of a number. The
// text must not be empty, since its first unit is read at once.
ucstring classifyText(const ucstring &trimmedText, const ucstring &trimmedName, TextKind *kind) {
  const unichar first = trimmedText.front();
  if (isQuote(first)) {
    if (trimmedText.back() != first)
      return "Ending Quote Not Found or Not Matched for String Variable named "_uc + trimmedName +
             "."_uc;
    *kind = holdsLineBreak(trimmedText) ? TextKind::quotedList : TextKind::quotedString;
    // A quoted text with a line break comes back as a list, whether a list or a string was
    // written. A list of one item comes back as a string.
    return ucstring();
  }
  if (first == u'{') {
    if (trimmedText.back() != u'}')
      return "Closing Curly Bracket Not Found for Array Variable named "_uc + trimmedName + "."_uc;
    *kind = TextKind::array;
    return ucstring();
  }
  bool hasFullStop = false;
  if (isPlainNumber(trimmedText, &hasFullStop)) {
    *kind = hasFullStop ? TextKind::floatNumber : TextKind::integer;
    return ucstring();
  }
  *kind = holdsLineBreak(trimmedText) ? TextKind::list : TextKind::string;
  return ucstring();
}

} // namespace

// Writes one line a variable. Numbers, dates and the other types of the default branch stay
// unquoted, so the reader can recognize a number by its look. A null target is ignored, and an
// array without variables leaves the target untouched.
void HLXVariableArray::copyVariablesToList(ucstringlist *lines, bool quoteText,
                                           bool skipLists) const {
  if (lines == nullptr || variableArray().empty())
    return;
  lines->clear();
  for (const HLXVariable &variable : variableArray()) {
    if (skipLists && variable.type() == varTypeList)
      continue;
    ucstring line;
    // An unnamed variable is written as its bare value with no equals sign, which is how the
    // reader recognizes one.
    if (!variable.name().empty()) {
      line = variable.name();
      line += u'=';
    }
    switch (variable.type()) {
    case varTypeString:
      // With quotes a string 12 is read back as a string; without them it would be read back as an
      // integer.
      line += quoteText ? quotedForWriting(variable.stringValue()) : variable.stringValue();
      break;
    case varTypeList: {
      const ucstring joined = joinedWith(variable.listValue(), "<CR>"_uc);
      line += quoteText ? quotedForWriting(joined) : joined;
      break;
    }
    case varTypeArray: {
      // The nested list starts out empty, so an array without variables is written as `{}`. Both
      // flags are passed down, so skipLists leaves out lists at every depth.
      ucstringlist nested;
      variable.arrayValue().copyVariablesToList(&nested, quoteText, skipLists);
      line += u'{';
      line += joinedWith(nested, "; "_uc);
      line += u'}';
      break;
    }
    default:
      line += variable.variableAsString(lineEndingCR);
      break;
    }
    lines->push_back(std::move(line));
  }
}

// The whole text counts as one line. Line breaks inside it are ordinary characters, and
// lineEndDelimits takes effect at its very end alone. Callers that want a variable a line must
// pass a list of lines.
ucstring HLXVariableArray::parseVariables(const ucstring &text, bool addNew, bool commaDelimits,
                                          bool lineEndDelimits) {
  const ucstringlist lines(1, text);
  return parseVariables(lines, addNew, commaDelimits, lineEndDelimits);
}

// Reads one character a turn through a state machine and stores each item as soon as it is
// complete. An error ends the reading at once, but the variables stored before it stay in the
// array.
ucstring HLXVariableArray::parseVariables(const ucstringlist &lines, bool addNew,
                                          bool commaDelimits, bool lineEndDelimits) {
  if (lines.empty())
    return ucstring();
  // Each nested array is read by a nested reading; a damaged text must not exhaust the stack.
  static thread_local int nesting = 0;
  if (nesting >= kMaximumArrayNesting)
    return "Array Variables are nested more than "_uc +
           ucstringFromString(std::to_string(kMaximumArrayNesting)) + " deep."_uc;
  // The destructor lowers the count on every way out, the error returns included. The object is
  // created after the test above, so a refused reading does not change the count.
  struct NestingLevel {
    NestingLevel() { ++nesting; }
    ~NestingLevel() { --nesting; }
  } level;

  // An item runs from itemStart through name and valueStart to one of the value forms, then to
  // afterValue, which stores it and leads back to itemStart. The reread flag lets a state hand its
  // character on to the next one unconsumed.
  enum class State {
    itemStart,
    name,
    valueStart,
    openingQuote,
    value,
    closingQuote,
    braces,
    skipBlanks,
    afterValue
  };

  size_t nextLine = 0;
  ucstring prepared;
  size_t position = 0;
  bool atEnd = false;
  unichar current = 0;

  // The added blank means that even an empty line has a character to read, and it marks the end of
  // the line. For `a=` it is the character that shows the value to be empty.
  auto prepareNextLine = [&]() {
    prepared = stringTrim(lines[nextLine++]);
    prepared += u' ';
    position = 0;
  };
  prepareNextLine();

  ucstring nameText;
  ucstring valueText;
  unichar quoteCharacter = 0;
  bool pendingBackslash = false;
  int16_t braceDepth = 0;
  State state = State::itemStart;
  State afterSkipping = State::itemStart;
  bool reread = false;

  // The names in the array and those read so far, compared as lookups compare them: with new
  // names checked for duplicates, one look-up a name instead of a walk of the list keeps a long
  // text (a preferences file of 100,000 lines) linear to read.
  std::unordered_set<ucstring, NameKeyHash> names;
  // Needed only when adding, since setting a name that exists replaces its value. Unnamed
  // variables are left out because they may repeat.
  if (addNew)
    for (const HLXVariable &variable : variableArray())
      if (!variable.nameUppercase().empty())
        names.insert(variable.nameUppercase());

  auto isDelimiter = [&](unichar unit) { return unit == u'?' || (commaDelimits && unit == u','); };
  // The appended blank is the last character of every prepared line.
  auto atLineEnd = [&]() { return !atEnd && position == prepared.size(); };
  // The end of the input comes first in the test: from then on nothing is read and current still
  // holds an old character.
  auto atItemEnd = [&]() {
    return atEnd || isDelimiter(current) || (lineEndDelimits && atLineEnd());
  };
  auto resetValue = [&]() {
    valueText.clear();
    braceDepth = 0;
    pendingBackslash = false;
    quoteCharacter = 0;
  };
  // Unnamed items are appended even when addNew is false, because setVariable refuses a blank
  // name.
  auto storeItem = [&]() -> ucstring {
    if (nameText.empty())
      return addVariable(ucstring(), valueText, false);
    if (addNew)
      return addVariable(nameText, valueText, true);
    return setVariable(nameText, valueText);
  };

  for (;;) {
    // After the end of the input the loop goes on without reading, so that an item still open can
    // be finished and stored before a state returns.
    if (!reread && !atEnd) {
      if (position >= prepared.size()) {
        if (nextLine < lines.size()) {
          prepareNextLine();
          // A value that runs on over a line end keeps the break as a carriage return and can so
          // become a list. Names and braced texts get no such mark; the blank added to the line is
          // what parts them.
          if (state == State::value)
            valueText += kCarriageReturn;
        } else {
          atEnd = true;
          prepared.clear();
          position = 0;
        }
      }
      if (!atEnd)
        current = prepared[position++];
    }
    reread = false;

    switch (state) {
    case State::itemStart:
      // The normal end. With comma delimiters `a=1,` gives one variable, as nothing follows the
      // last comma.
      if (atEnd)
        return ucstring();
      nameText.clear();
      resetValue();
      if (isQuote(current))
        state = State::openingQuote;
      else if (current == u'{')
        state = State::braces;
      else
        state = State::name;
      reread = true;
      break;

    case State::name:
      if (atItemEnd()) {
        // No equals sign came, so what was taken for a name is the value of an unnamed item: a
        // lone `42` becomes an unnamed integer.
        valueText = nameText;
        nameText.clear();
        state = State::afterValue;
        reread = true;
      } else if (current == u'=') {
        nameText = stringTrim(nameText);
        // The name is checked as soon as its equals sign is met, before its value is read.
        ucstring error = variableNameIsValid(nameText, false);
        if (!error.empty())
          return error;
        // One insert both looks the name up and records it, so the test catches names the array
        // already had as well as repeats within the text.
        if (const ucstring key = stringNormalize(nameText);
            addNew && !key.empty() && !names.insert(key).second)
          return "Duplicate Variable Name: "_uc + nameText;
        state = State::valueStart;
      } else {
        nameText += current;
      }
      break;

    case State::valueStart:
      resetValue();
      // An item that ends right after the equals sign has an empty value. It still goes to
      // afterValue, so the variable is stored or emptied.
      if (atItemEnd())
        state = State::afterValue;
      else if (isQuote(current))
        state = State::openingQuote;
      else if (current == u'{')
        state = State::braces;
      else
        state = State::value;
      reread = true;
      break;

    case State::openingQuote:
      // The quotes stay in the value, since classifyText needs them to see a string; the typed
      // stores take them off later.
      valueText += current;
      quoteCharacter = current;
      state = State::value;
      break;

    case State::value:
      // A backslash shields a delimiter, but not the end of the text or, with lineEndDelimits, of
      // the line. Quotes do not shield a delimiter: an unescaped one inside them is reported as a
      // missing ending quote. An equals sign is plain text here, so `a=b=c` gives a the value
      // `b=c`.
      if (atEnd || (lineEndDelimits && atLineEnd()) ||
          (!pendingBackslash && isDelimiter(current))) {
        pendingBackslash = false;
        if (quoteCharacter != 0) {
          if (nameText.empty())
            return "Ending Quote not Found for Unnamed Variable "_uc + valueText + "."_uc;
          return "Ending Quote not Found for Variable named "_uc + nameText + "."_uc;
        }
        state = State::afterValue;
        reread = true;
      } else if (pendingBackslash) {
        // The backslash vanishes before a quote, another backslash or an active delimiter, and is
        // kept before other characters: `\\` gives one backslash, while `C:\temp` stays unchanged.
        // An escaped comma loses its backslash only with commaDelimits.
        if (!(current == u'"' || current == u'\'' || current == u'\\' || isDelimiter(current)))
          valueText += u'\\';
        valueText += current;
        pendingBackslash = false;
      } else if (current == quoteCharacter && quoteCharacter != 0) {
        // The other kind of quote is plain text inside a quoted value, as in `"it's"`.
        state = State::closingQuote;
        reread = true;
      } else if (current == u'\\') {
        pendingBackslash = true;
      } else {
        valueText += current;
      }
      break;

    case State::closingQuote:
      valueText += quoteCharacter;
      state = State::skipBlanks;
      afterSkipping = State::afterValue;
      break;

    case State::braces:
      if (atEnd) {
        if (nameText.empty())
          return ucstringFromUTF8CStr(
                     "The number of closing Curly Brackets does not Match the number of "
                     "opening Curly Brackets for Unnamed Variable ") +
                 valueText + "."_uc;
        return ucstringFromUTF8CStr(
                   "The number of closing Curly Brackets does not Match the number of "
                   "opening Curly Brackets for Variable named ") +
               nameText + "."_uc;
      }
      // For `{a={b=1}}` the depth goes 1, 2, 1, 0, and the value ends at 0. The text is gathered
      // as it stands, outer braces and backslashes included, because a nested reading takes it
      // apart later.
      if (current == u'{')
        ++braceDepth;
      else if (current == u'}')
        --braceDepth;
      valueText += current;
      if (braceDepth <= 0) {
        state = State::skipBlanks;
        afterSkipping = State::afterValue;
      }
      break;

    case State::skipBlanks:
      // With lineEndDelimits the blank that ends the line is not skipped. Otherwise, after
      // `a="x"`, the first character of the next line would arrive in afterValue and be reported
      // as a missing delimiter.
      if ((current == u' ' || current == u'\t') && !atEnd && !(atLineEnd() && lineEndDelimits))
        break;
      state = afterSkipping;
      reread = true;
      break;

    case State::afterValue:
      if (atItemEnd()) {
        replaceCarriageReturnMarkers(valueText);
        ucstring error = storeItem();
        // At the end of the input the error is empty if the last item was stored, so this return
        // also answers success.
        if (!error.empty() || atEnd)
          return error;
        state = State::skipBlanks;
        afterSkipping = State::itemStart;
      } else if (current == u'=') {
        // Reached when an item began with a quote or brace: such a text followed by an equals sign
        // was a name after all. A second equals sign, as in `a="x"=1`, is an error because the
        // name is already there.
        if (!nameText.empty())
          return "Unexpected Equals after the Value for the Variable named "_uc + nameText + "."_uc;
        nameText = valueText;
        valueText.clear();
        state = State::valueStart;
      } else {
        if (nameText.empty())
          return "Expected a Delimiter after the Value "_uc + valueText + "."_uc;
        return "Expected a Semicolon after the Value for the Variable named "_uc + nameText +
               "."_uc;
      }
      break;
    }
  }
}

// Chooses the typed store from the look of the text. Arrays go on to addArrayVariable, which calls
// parseVariables again, so nested texts are typed by the same rules.
ucstring HLXVariableArray::addVariable(const ucstring &name, const ucstring &text,
                                       bool nameChecked) {
  const ucstring trimmedName = stringTrim(name);
  const ucstring trimmedText = stringTrim(text);
  // A blank text has no first character to classify, so it becomes an empty string variable.
  if (trimmedText.empty())
    return addStringVariable(trimmedName, ucstring(), nameChecked);
  if (!nameChecked) {
    ucstring error = variableNameIsValid(trimmedName, false);
    if (!error.empty())
      return error;
  }
  TextKind kind;
  ucstring error = classifyText(trimmedText, trimmedName, &kind);
  if (!error.empty())
    return error;
  switch (kind) {
  case TextKind::quotedList:
  case TextKind::list:
    return addListVariable(trimmedName, trimmedText, true);
  case TextKind::quotedString:
    return addStringVariable(trimmedName, trimmedText, true);
  case TextKind::array:
    return addArrayVariable(trimmedName, trimmedText, true);
  case TextKind::integer:
    return addIntegerVariable(trimmedName, trimmedText, true);
  case TextKind::floatNumber:
    return addFloatVariable(trimmedName, trimmedText, true);
  case TextKind::string:
    break;
  }
  // A plain string is passed on untrimmed and keeps its outer blanks, unlike the other kinds,
  // which get the trimmed text.
  return addStringVariable(trimmedName, text, true);
}

// Unlike addVariable, a blank text gives no new variable here: it empties an existing one and does
// nothing if the name is not found.
ucstring HLXVariableArray::setVariable(const ucstring &name, const ucstring &text) {
  const ucstring trimmedName = stringTrim(name);
  if (trimmedName.empty())
    return "Variable Name was blank."_uc;
  const ucstring trimmedText = stringTrim(text);
  if (trimmedText.empty()) {
    HLXVariableList::iterator position;
    if (mutableVariableWithName(trimmedName, &position)) {
      // The type is saved first because clear resets it to varTypeNone. An integer variable stays
      // an integer and merely loses its value.
      const HLXVariableType oldType = position->type();
      position->clear(false);
      position->setType(oldType);
    }
    return ucstring();
  }
  TextKind kind;
  // The text is classified before the variable is touched, so a missing closing quote or brace
  // leaves the old value in place.
  ucstring error = classifyText(trimmedText, trimmedName, &kind);
  if (!error.empty())
    return error;
  switch (kind) {
  case TextKind::quotedList:
  case TextKind::list:
    return setListVariable(trimmedName, trimmedText);
  case TextKind::quotedString:
    return setStringVariable(trimmedName, trimmedText);
  case TextKind::array:
    return setArrayVariable(trimmedName, trimmedText);
  case TextKind::integer:
    return setIntegerVariable(trimmedName, trimmedText);
  case TextKind::floatNumber:
    return setFloatVariable(trimmedName, trimmedText);
  case TextKind::string:
    break;
  }
  // As in addVariable, the untrimmed text is stored. The type follows the new text, so a variable
  // that was an integer becomes a string here.
  return setStringVariable(trimmedName, text);
}
