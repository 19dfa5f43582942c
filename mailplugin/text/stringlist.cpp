// Splitting, joining, lookups, sorting and tests over lists of strings.
#include "mailplugin/text/stringlist.h"

#include <algorithm>

namespace {

// Splits text into lists of strings, joins lists back into text, and searches, sorts and tests
// them. The work is done in templates shared by narrow and wide strings, with thin public
// overloads on top. Splitting appends to the caller's list without clearing it, and does nothing
// when the list is null. Joining works out the final size first and then concatenates. Lookups
// hand a comparison object to a standard search and turn the resulting iterator into an index or a
// value.
const unichar carriageReturn = 0x0D;
const unichar lineFeed = 0x0A;
const unichar backslash = 0x5C;
const unichar doubleQuote = 0x22;
const unichar apostrophe = 0x27;

// Trims a piece as trimType says and appends it; an unknown trim type appends nothing.
void appendPiece(ucstringlist *list, const ucstring &piece, StringListTrimLineType trimType) {
  // A piece that trimming leaves empty is still appended, so trimming does not change the number
  // of pieces.
  switch (trimType) {
  case trimLineNone:
    list->push_back(piece);
    break;
  case trimLineBoth:
    list->push_back(stringTrim(piece));
    break;
  case trimLineStart:
    list->push_back(stringTrimLeft(piece));
    break;
  case trimLineEnd:
    list->push_back(stringTrimRight(piece));
    break;
  }
}

// Every separator ends a piece and every piece, empty ones included, is kept.
template <class IsSeparator>
void splitPlain(ucstringlist *list, const ucstring &text, StringListTrimLineType trimType,
                IsSeparator isSeparator) {
  // A text with n separators gives n + 1 pieces: "a,,b," gives "a", an empty piece, "b" and
  // another empty piece. An empty text gives one empty piece.
  size_t start = 0;
  for (size_t index = 0; index < text.size(); ++index) {
    if (isSeparator(text[index])) {
      appendPiece(list, text.substr(start, index - start), trimType);
      start = index + 1;
    }
  }
  // start is at most the text's length, so substr is valid even when the text ends in a separator.
  appendPiece(list, text.substr(start), trimType);
}

// Backslash escapes and quotations are honoured, and empty pieces skipped.
template <class IsSeparator>
void splitQuoteAware(ucstringlist *list, const ucstring &text, StringListTrimLineType trimType,
                     IsSeparator isSeparator) {
  // The piece is built unit by unit instead of cut from the text, because the escaping backslashes
  // have to drop out of it.
  ucstring piece;
  unichar openQuote = 0;
  for (size_t index = 0; index < text.size(); ++index) {
    const unichar unit = text[index];
    // The backslash is dropped and the next unit taken literally, be it a separator, a quote or
    // another backslash, inside quotations too. Split at commas, a\,b,c gives "a,b" and "c". A
    // backslash at the very end just disappears.
    if (unit == backslash) {
      if (index + 1 < text.size())
        piece.push_back(text[++index]);
    } else if (openQuote != 0) {
      piece.push_back(unit);
      // Only the mark that opened the quotation closes it, so an apostrophe inside double quotes
      // is plain text. The marks stay in the piece, and an unclosed quotation runs to the end of
      // the text.
      if (unit == openQuote)
        openQuote = 0;
    } else if (unit == doubleQuote || unit == apostrophe) {
      openQuote = unit;
      piece.push_back(unit);
    } else if (isSeparator(unit)) {
      // Emptiness is tested before trimming, so a piece of blanks is still appended, possibly as
      // an empty string.
      if (!piece.empty())
        appendPiece(list, piece, trimType);
      piece.clear();
    } else {
      piece.push_back(unit);
    }
  }
  if (!piece.empty())
    appendPiece(list, piece, trimType);
}

// Chooses the splitter by what the text contains, and the two treat empty pieces differently. With
// quotes honoured, a,,b gives three pieces but a,,"b" gives two, so callers cannot count on fixed
// piece positions.
template <class IsSeparator>
void splitAtSeparators(ucstringlist *list, const ucstring &text, StringListTrimLineType trimType,
                       bool honourQuotes, bool separatorIsBackslash, IsSeparator isSeparator) {
  if (list == nullptr)
    return;
  // When the backslash is itself a separator, finding one does not select the quote-aware
  // splitter, which would read it as an escape.
  const bool escapes = !separatorIsBackslash && text.find(backslash) != ucstring::npos;
  const bool quotes = honourQuotes && (text.find(doubleQuote) != ucstring::npos ||
                                       text.find(apostrophe) != ucstring::npos);
  if (escapes || quotes)
    splitQuoteAware(list, text, trimType, isSeparator);
  else
    splitPlain(list, text, trimType, isSeparator);
}

// Type 0 line splitting: LF, CR LF and a lone CR each end a line; every piece is kept.
void splitAnyLineEnding(ucstringlist *list, const ucstring &text, StringListTrimLineType trimType) {
  size_t start = 0;
  for (size_t index = 0; index < text.size(); ++index) {
    const unichar unit = text[index];
    if (unit == lineFeed || unit == carriageReturn) {
      appendPiece(list, text.substr(start, index - start), trimType);
      // Steps over the line feed of a CR LF pair; otherwise the pair would end two lines and add
      // an empty one between them.
      if (unit == carriageReturn && index + 1 < text.size() && text[index + 1] == lineFeed)
        ++index;
      start = index + 1;
    }
  }
  // Text that ends in a line break gives a final empty piece, which lets a caller that continues
  // the last line start on a new one.
  appendPiece(list, text.substr(start), trimType);
}

template <class List>
typename List::value_type joinWith(const List &list, const typename List::value_type &separator) {
  typedef typename List::value_type String;
  String result;
  // Must come before list.front(), which needs at least one item.
  if (list.empty())
    return result;
  const uint32_t joinSize = stringlistCalcJoinSizeT(list, separator.size());
  // Rounds up to the next multiple of 32 above the size, so the appends below need no further
  // allocation: 0 and 31 reserve 32, and 32 reserves 64.
  result.reserve(((static_cast<size_t>(joinSize) + 32) / 32) * 32);
  // The first item goes in without a separator, so n items get n - 1 separators and none at the
  // end.
  result.append(list.front());
  for (auto item = list.begin() + 1; item != list.end(); ++item) {
    result.append(separator);
    result.append(*item);
  }
  return result;
}

// known tells a valid choice of no separator from a value outside the enumeration, since both
// return an empty string.
template <class String> String lineSeparator(StringLineEndingType lineEnding, bool &known) {
  known = true;
  switch (lineEnding) {
  case lineEndingNone:
    return String();
  case lineEndingCR:
    return String(1, '\r');
  case lineEndingLF:
    return String(1, '\n');
  case lineEndingCRLF: {
    String separator(1, '\r');
    separator.push_back('\n');
    return separator;
  }
  }
  known = false;
  return String();
}

// Has to agree with the lengths of the strings lineSeparator returns, or the calculated size would
// no longer match the joined text.
size_t lineSeparatorLength(StringLineEndingType lineEnding) {
  switch (lineEnding) {
  case lineEndingNone:
    return 0;
  case lineEndingCR:
  case lineEndingLF:
    return 1;
  case lineEndingCRLF:
    return 2;
  }
  return 0;
}

template <class List>
typename List::value_type joinWithLineEnding(const List &list, StringLineEndingType lineEnding) {
  typedef typename List::value_type String;
  bool known = false;
  const String separator = lineSeparator<String>(lineEnding, known);
  // With no line ending the items are run together; with an unknown value the result is empty
  // whatever the list holds.
  return known ? joinWith(list, separator) : String();
}

template <class List>
uint32_t joinWithLineEndingSize(const List &list, StringLineEndingType lineEnding) {
  // Relies on lineEndingNone and lineEndingCRLF being the lowest and highest enumerators. The 0
  // matches the empty string joinWithLineEnding gives for an unknown value.
  if (lineEnding < lineEndingNone || lineEnding > lineEndingCRLF)
    return 0;
  return stringlistCalcJoinSizeT(list, lineSeparatorLength(lineEnding));
}

template <class Iterator, class String>
Iterator findString(Iterator begin, Iterator end, const String &text, bool caseSensitive) {
  if (caseSensitive)
    return std::find(begin, end, text);
  // The comparison object converts the searched text to upper case once, when it is built, and
  // then only the items as they are visited.
  return std::find_if(begin, end, string_CaseInsensitiveCompare_Equal(text));
}

// Looks at the part of an item that stringName returns for the separator, not at the whole item.
// The first match wins when a name occurs more than once.
template <class Iterator, class String, class Unit>
Iterator findName(Iterator begin, Iterator end, const String &name, Unit separator,
                  bool caseSensitive) {
  if (caseSensitive)
    return std::find_if(begin, end, string_NameCompare_Equal(name, separator));
  return std::find_if(begin, end, string_CaseInsensitiveNameCompare_Equal(name, separator));
}

// The end iterator stands for "not found". found must come from this same list, since the index is
// the distance from its beginning.
template <class List, class Iterator> int32_t indexOrMinusOne(const List &list, Iterator found) {
  return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// Orders by upper-cased units. Strings that differ only in case are equal, neither being less than
// the other, as std::sort requires of equivalent items.
template <class String> bool caseInsensitiveLess(const String &first, const String &second) {
  const size_t common = std::min(first.size(), second.size());
  for (size_t index = 0; index < common; ++index) {
    // Where char is signed, units from 0x80 up would be negative and sort before the ASCII
    // letters; the unsigned cast puts them after.
    const unsigned left =
        static_cast<typename std::make_unsigned<typename String::value_type>::type>(
            stringUpperCaseChar(first[index]));
    const unsigned right =
        static_cast<typename std::make_unsigned<typename String::value_type>::type>(
            stringUpperCaseChar(second[index]));
    if (left != right)
      return left < right;
  }
  // When one string is the beginning of the other, the shorter comes first: "ab" sorts before
  // "ABC".
  return first.size() < second.size();
}

template <class List> void sortList(List *list, bool caseSensitive) {
  if (list == nullptr)
    return;
  // std::sort is not stable, so in the case-insensitive order items such as "Key" and "KEY" may
  // end up either way round.
  if (caseSensitive)
    std::sort(list->begin(), list->end());
  else
    std::sort(list->begin(), list->end(), string_CaseInsensitiveSort_Less());
}

// A single empty string counts as blank because that is what splitting an empty text yields.
template <class List> bool isBlank(const List &list) {
  return list.empty() || (list.size() == 1 && list.front().empty());
}

} // namespace

// Each constructor fills only the member of its own string kind, so the object has to be applied
// to items of that kind; the other member stays empty.
string_CaseInsensitiveCompare_Equal::string_CaseInsensitiveCompare_Equal(const std::string &target)
    : _target8(stringUpperCase(target)) {}
string_CaseInsensitiveCompare_Equal::string_CaseInsensitiveCompare_Equal(const ucstring &target)
    : _target16(stringUpperCase(target)) {}
bool string_CaseInsensitiveCompare_Equal::operator()(const std::string &item) const {
  // The length test comes first, which spares building an upper-case copy of an item that cannot
  // match.
  return item.size() == _target8.size() && stringUpperCase(item) == _target8;
}
bool string_CaseInsensitiveCompare_Equal::operator()(const ucstring &item) const {
  return item.size() == _target16.size() && stringUpperCase(item) == _target16;
}

string_NameCompare_Equal::string_NameCompare_Equal(const std::string &name, char separator)
    : _name8(name), _separator8(separator) {}
string_NameCompare_Equal::string_NameCompare_Equal(const ucstring &name, unichar separator)
    : _name16(name), _separator16(separator) {}
// The comparison is exact and covers the whole name: a name that merely begins with the wanted one
// does not match.
bool string_NameCompare_Equal::operator()(const std::string &item) const {
  return stringName(item, _separator8) == _name8;
}
bool string_NameCompare_Equal::operator()(const ucstring &item) const {
  return stringName(item, _separator16) == _name16;
}

// The wanted name is stored in upper case, and the call operator must convert the item's name the
// same way for the two to meet.
string_CaseInsensitiveNameCompare_Equal::string_CaseInsensitiveNameCompare_Equal(
    const std::string &name, char separator)
    : _name8(stringUpperCase(name)), _separator8(separator) {}
string_CaseInsensitiveNameCompare_Equal::string_CaseInsensitiveNameCompare_Equal(
    const ucstring &name, unichar separator)
    : _name16(stringUpperCase(name)), _separator16(separator) {}
bool string_CaseInsensitiveNameCompare_Equal::operator()(const std::string &item) const {
  return stringUpperCase(stringName(item, _separator8)) == _name8;
}
bool string_CaseInsensitiveNameCompare_Equal::operator()(const ucstring &item) const {
  return stringUpperCase(stringName(item, _separator16)) == _name16;
}

string_ValueCompare_Equal::string_ValueCompare_Equal(const ucstring &value, unichar separator)
    : _value(value), _separator(separator) {}
bool string_ValueCompare_Equal::operator()(const ucstring &item) const {
  return stringValue(item, _separator) == _value;
}

string_CaseInsensitiveValueCompare_Equal::string_CaseInsensitiveValueCompare_Equal(
    const ucstring &value, unichar separator)
    : _value(stringUpperCase(value)), _separator(separator) {}
// The value is taken out of the item before the case change, so the separator is looked for in the
// unchanged item.
bool string_CaseInsensitiveValueCompare_Equal::operator()(const ucstring &item) const {
  return stringUpperCase(stringValue(item, _separator)) == _value;
}

bool string_CaseInsensitiveSort_Less::operator()(const std::string &first,
                                                 const std::string &second) const {
  return caseInsensitiveLess(first, second);
}
bool string_CaseInsensitiveSort_Less::operator()(const ucstring &first,
                                                 const ucstring &second) const {
  return caseInsensitiveLess(first, second);
}

void stringlistSplitString(ucstringlist *list, const ucstring &text, unichar separator,
                           StringListTrimLineType trimType, bool honourQuotes) {
  splitAtSeparators(list, text, trimType, honourQuotes, separator == backslash,
                    [separator](unichar unit) { return unit == separator; });
}

// A unit splits the text when it occurs anywhere in separators; the set is not matched as a
// sequence. The lambda keeps a reference to separators, which is enough because it is used only
// during this call.
void stringlistSplitString(ucstringlist *list, const ucstring &text, const ucstring &separators,
                           StringListTrimLineType trimType, bool honourQuotes) {
  splitAtSeparators(
      list, text, trimType, honourQuotes, separators.find(backslash) != ucstring::npos,
      [&separators](unichar unit) { return separators.find(unit) != ucstring::npos; });
}

void stringlistSplitStringByString(ucstringlist *list, const ucstring &text,
                                   const ucstring &separator, StringListTrimLineType trimType) {
  if (list == nullptr)
    return;
  // An empty separator would be found again at the same place without start moving on, and the
  // loop would not end. The text is added whole instead.
  if (separator.empty()) {
    appendPiece(list, text, trimType);
    return;
  }
  size_t start = 0;
  // The search goes on behind the last match, so matches do not overlap: "aXXXb" split at "XX"
  // gives "a" and "Xb".
  for (size_t found = text.find(separator); found != ucstring::npos;
       found = text.find(separator, start)) {
    appendPiece(list, text.substr(start, found - start), trimType);
    start = found + separator.size();
  }
  appendPiece(list, text.substr(start), trimType);
}

void stringlistSplitStringByLines(ucstringlist *list, const ucstring &text,
                                  StringLineEndingType lineEnding,
                                  StringListTrimLineType trimType) {
  if (list == nullptr)
    return;
  // A specific line ending leaves the other marks in the text: "a", CR, LF, "b" split at CR gives
  // a second piece that starts with the line feed, unless trimming removes it. A value outside the
  // enumeration appends nothing.
  switch (lineEnding) {
  case lineEndingNone:
    splitAnyLineEnding(list, text, trimType);
    break;
  // Lines are split plainly: a backslash in a line is text, not an escape.
  case lineEndingCR:
    splitPlain(list, text, trimType, [](unichar unit) { return unit == carriageReturn; });
    break;
  case lineEndingLF:
    splitPlain(list, text, trimType, [](unichar unit) { return unit == lineFeed; });
    break;
  case lineEndingCRLF: {
    // The closing 0 ends the array where it is converted to a string; it is not part of the
    // separator.
    const unichar crlf[] = {carriageReturn, lineFeed, 0};
    stringlistSplitStringByString(list, text, crlf, trimType);
    break;
  }
  }
}

uint32_t stringlistCalcJoinWithLineEndingSize(const stringlist &list,
                                              StringLineEndingType lineEnding) {
  return joinWithLineEndingSize(list, lineEnding);
}
uint32_t stringlistCalcJoinWithLineEndingSize(const ucstringlist &list,
                                              StringLineEndingType lineEnding) {
  return joinWithLineEndingSize(list, lineEnding);
}

std::string stringlistJoinWithChar(const stringlist &list, char separator) {
  return joinWith(list, std::string(1, separator));
}
ucstring stringlistJoinWithChar(const ucstringlist &list, unichar separator) {
  return joinWith(list, ucstring(1, separator));
}
std::string stringlistJoinWithString(const stringlist &list, const std::string &separator) {
  return joinWith(list, separator);
}
ucstring stringlistJoinWithString(const ucstringlist &list, const ucstring &separator) {
  return joinWith(list, separator);
}
std::string stringlistJoinWithLineEnding(const stringlist &list, StringLineEndingType lineEnding) {
  return joinWithLineEnding(list, lineEnding);
}
ucstring stringlistJoinWithLineEnding(const ucstringlist &list, StringLineEndingType lineEnding) {
  return joinWithLineEnding(list, lineEnding);
}

// Returns the first match, or list.end() when there is none, so the result has to be compared with
// the end before use. It should not be kept across changes to the list.
ucstringlist::iterator stringlistIterOfString(ucstringlist &list, const ucstring &text,
                                              bool caseSensitive) {
  return findString(list.begin(), list.end(), text, caseSensitive);
}
ucstringlist::const_iterator stringlistIterOfString(const ucstringlist &list, const ucstring &text,
                                                    bool caseSensitive) {
  return findString(list.begin(), list.end(), text, caseSensitive);
}
int32_t stringlistIndexOfString(const stringlist &list, const std::string &text,
                                bool caseSensitive) {
  return indexOrMinusOne(list, findString(list.begin(), list.end(), text, caseSensitive));
}
int32_t stringlistIndexOfString(const ucstringlist &list, const ucstring &text,
                                bool caseSensitive) {
  return indexOrMinusOne(list, findString(list.begin(), list.end(), text, caseSensitive));
}

// An index past the end gives an empty string, which looks the same as an item whose name is
// empty.
std::string stringlistNameAtIndex(const stringlist &list, size_t index, char separator) {
  return index < list.size() ? stringName(list[index], separator) : std::string();
}
ucstring stringlistNameAtIndex(const ucstringlist &list, size_t index, unichar separator) {
  return index < list.size() ? stringName(list[index], separator) : ucstring();
}

ucstringlist::iterator stringlistIterOfName(ucstringlist &list, const ucstring &name,
                                            unichar separator, bool caseSensitive) {
  return findName(list.begin(), list.end(), name, separator, caseSensitive);
}
ucstringlist::const_iterator stringlistIterOfName(const ucstringlist &list, const ucstring &name,
                                                  unichar separator, bool caseSensitive) {
  return findName(list.begin(), list.end(), name, separator, caseSensitive);
}
stringlist::const_iterator stringlistIterOfName(const stringlist &list, const std::string &name,
                                                char separator, bool caseSensitive) {
  return findName(list.begin(), list.end(), name, separator, caseSensitive);
}
int32_t stringlistIndexOfName(const stringlist &list, const std::string &name, char separator,
                              bool caseSensitive) {
  return indexOrMinusOne(list, stringlistIterOfName(list, name, separator, caseSensitive));
}
int32_t stringlistIndexOfName(const ucstringlist &list, const ucstring &name, unichar separator,
                              bool caseSensitive) {
  return indexOrMinusOne(list, stringlistIterOfName(list, name, separator, caseSensitive));
}

// A missing name and a name with an empty value both give an empty string. stringlistIndexOfName
// tells them apart, as it returns -1 only for the missing one.
std::string stringlistValueForName(const stringlist &list, const std::string &name, char separator,
                                   bool caseSensitive) {
  const auto found = stringlistIterOfName(list, name, separator, caseSensitive);
  return found == list.end() ? std::string() : stringValue(*found, separator);
}
ucstring stringlistValueForName(const ucstringlist &list, const ucstring &name, unichar separator,
                                bool caseSensitive) {
  const auto found = stringlistIterOfName(list, name, separator, caseSensitive);
  return found == list.end() ? ucstring() : stringValue(*found, separator);
}

// Unlike the name lookups, this compares the part that stringValue returns, and several names may
// share a value. The first such item is returned, or list.end().
ucstringlist::const_iterator stringlistIterOfValue(const ucstringlist &list, const ucstring &value,
                                                   unichar separator, bool caseSensitive) {
  if (caseSensitive)
    return std::find_if(list.begin(), list.end(), string_ValueCompare_Equal(value, separator));
  return std::find_if(list.begin(), list.end(),
                      string_CaseInsensitiveValueCompare_Equal(value, separator));
}

// With joinFirst, a list holding "ab" and a text of "c", CR, "d" end as "abc" and "d". An empty
// text counts as one empty line, so without joinFirst it adds an empty entry.
void stringlistAppendLines(ucstringlist *list, const ucstring &text, bool joinFirst) {
  if (list == nullptr)
    return;
  ucstringlist lines;
  splitAnyLineEnding(&lines, text, trimLineNone);
  stringlistAppendLines(list, lines, joinFirst);
}

void stringlistAppendLines(ucstringlist *list, const ucstringlist &other, bool joinFirst) {
  if (list == nullptr || other.empty())
    return;
  // Appending a list to itself would change the source while it is read: the join alters its last
  // line, and the insertion can invalidate the iterators into it. A copy serves as the source
  // instead.
  if (&other == list) {
    const ucstringlist copy(other);
    stringlistAppendLines(list, copy, joinFirst);
    return;
  }
  auto next = other.begin();
  // An empty list has no last line to continue, so then the first line is inserted like the
  // others.
  if (joinFirst && !list->empty()) {
    list->back().append(*next);
    ++next;
  }
  list->insert(list->end(), next, other.end());
}

void stringlistSort(stringlist *list, bool caseSensitive) {
  sortList(list, caseSensitive);
}
void stringlistSort(ucstringlist *list, bool caseSensitive) {
  sortList(list, caseSensitive);
}

bool stringlistIsBlank(const stringlist &list) {
  return isBlank(list);
}
bool stringlistIsBlank(const ucstringlist &list) {
  return isBlank(list);
}

// Stops at the first hit. An equals sign counts as one too, even in otherwise plain ASCII text; an
// empty list gives false.
bool stringlistCheckForHighASCII(const ucstringlist &list) {
  for (const ucstring &line : list) {
    for (unichar unit : line) {
      const unsigned lowByte = unit & 0xFF;
      if (lowByte > 0x7F || lowByte == '=')
        return true;
    }
  }
  return false;
}
