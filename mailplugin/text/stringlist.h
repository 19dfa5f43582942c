// Lists of strings: splitting texts into lists, joining, looking items up, sorting and testing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstring.h"

// The separator of every join, save and value-to-text operation; when splitting or reading,
// lineEndingNone means any of CR, LF or CR LF.
enum StringLineEndingType : int32_t {
  lineEndingNone = 0,
  lineEndingCR = 1,
  lineEndingLF = 2,
  lineEndingCRLF = 3,
};

// What is trimmed off each piece of a split; any other value adds no piece at all.
enum StringListTrimLineType : int32_t {
  trimLineNone = 0,
  trimLineBoth = 1,
  trimLineStart = 2,
  trimLineEnd = 3,
};

// Predicates over one item.

struct string_CaseInsensitiveCompare_Equal {
  explicit string_CaseInsensitiveCompare_Equal(const std::string &target);
  explicit string_CaseInsensitiveCompare_Equal(const ucstring &target);
  bool operator()(const std::string &item) const;
  bool operator()(const ucstring &item) const;

  std::string _target8;
  ucstring _target16;
};

struct string_NameCompare_Equal {
  string_NameCompare_Equal(const std::string &name, char separator);
  string_NameCompare_Equal(const ucstring &name, unichar separator);
  bool operator()(const std::string &item) const;
  bool operator()(const ucstring &item) const;

  std::string _name8;
  ucstring _name16;
  char _separator8 = 0;
  unichar _separator16 = 0;
};

struct string_CaseInsensitiveNameCompare_Equal {
  string_CaseInsensitiveNameCompare_Equal(const std::string &name, char separator);
  string_CaseInsensitiveNameCompare_Equal(const ucstring &name, unichar separator);
  bool operator()(const std::string &item) const;
  bool operator()(const ucstring &item) const;

  std::string _name8;
  ucstring _name16;
  char _separator8 = 0;
  unichar _separator16 = 0;
};

struct string_ValueCompare_Equal {
  string_ValueCompare_Equal(const ucstring &value, unichar separator);
  bool operator()(const ucstring &item) const;

  ucstring _value;
  unichar _separator = 0;
};

struct string_CaseInsensitiveValueCompare_Equal {
  string_CaseInsensitiveValueCompare_Equal(const ucstring &value, unichar separator);
  bool operator()(const ucstring &item) const;

  ucstring _value;
  unichar _separator = 0;
};

struct string_CaseInsensitiveSort_Less {
  bool operator()(const std::string &first, const std::string &second) const;
  bool operator()(const ucstring &first, const ucstring &second) const;
};

// Splitting: each piece is trimmed as trimType says, then appended to *list.

// At the separator; with a backslash in the text (or, when honourQuotes is set, a quote), quotes
// and backslash escapes are honoured and empty pieces skipped.
void stringlistSplitString(ucstringlist *list, const ucstring &text, unichar separator,
                           StringListTrimLineType trimType, bool honourQuotes);
// At any character of the separator set.
void stringlistSplitString(ucstringlist *list, const ucstring &text, const ucstring &separators,
                           StringListTrimLineType trimType, bool honourQuotes);
// At every whole, non-overlapping occurrence of the separator string; every piece kept.
void stringlistSplitStringByString(ucstringlist *list, const ucstring &text,
                                   const ucstring &separator, StringListTrimLineType trimType);
// Into lines; lineEndingNone breaks at LF, CR LF and a lone CR.
void stringlistSplitStringByLines(ucstringlist *list, const ucstring &text,
                                  StringLineEndingType lineEnding, StringListTrimLineType trimType);

// Joining: no separator after the last item; an empty list gives an empty string.

template <class List> uint32_t stringlistCalcJoinSizeT(const List &list, size_t separatorLength) {
  if (list.empty())
    return 0;
  uint32_t size = static_cast<uint32_t>(separatorLength * (list.size() - 1));
  for (const auto &item : list)
    size += static_cast<uint32_t>(item.size());
  return size;
}
uint32_t stringlistCalcJoinWithLineEndingSize(const stringlist &list,
                                              StringLineEndingType lineEnding);
uint32_t stringlistCalcJoinWithLineEndingSize(const ucstringlist &list,
                                              StringLineEndingType lineEnding);

std::string stringlistJoinWithChar(const stringlist &list, char separator);
ucstring stringlistJoinWithChar(const ucstringlist &list, unichar separator);
std::string stringlistJoinWithString(const stringlist &list, const std::string &separator);
ucstring stringlistJoinWithString(const ucstringlist &list, const ucstring &separator);
// Any type outside 0 to 3 gives an empty string.
std::string stringlistJoinWithLineEnding(const stringlist &list, StringLineEndingType lineEnding);
ucstring stringlistJoinWithLineEnding(const ucstringlist &list, StringLineEndingType lineEnding);

// Lookups: caseSensitive true compares exactly, false through ASCII upper case.

ucstringlist::iterator stringlistIterOfString(ucstringlist &list, const ucstring &text,
                                              bool caseSensitive);
ucstringlist::const_iterator stringlistIterOfString(const ucstringlist &list, const ucstring &text,
                                                    bool caseSensitive);
int32_t stringlistIndexOfString(const stringlist &list, const std::string &text,
                                bool caseSensitive);
int32_t stringlistIndexOfString(const ucstringlist &list, const ucstring &text, bool caseSensitive);

// The name part of the item at index; empty when the index is not below the count.
std::string stringlistNameAtIndex(const stringlist &list, size_t index, char separator);
ucstring stringlistNameAtIndex(const ucstringlist &list, size_t index, unichar separator);

ucstringlist::iterator stringlistIterOfName(ucstringlist &list, const ucstring &name,
                                            unichar separator, bool caseSensitive);
ucstringlist::const_iterator stringlistIterOfName(const ucstringlist &list, const ucstring &name,
                                                  unichar separator, bool caseSensitive);
stringlist::const_iterator stringlistIterOfName(const stringlist &list, const std::string &name,
                                                char separator, bool caseSensitive);
int32_t stringlistIndexOfName(const stringlist &list, const std::string &name, char separator,
                              bool caseSensitive);
int32_t stringlistIndexOfName(const ucstringlist &list, const ucstring &name, unichar separator,
                              bool caseSensitive);

// The value part of the first item with that name; empty when there is none.
std::string stringlistValueForName(const stringlist &list, const std::string &name, char separator,
                                   bool caseSensitive);
ucstring stringlistValueForName(const ucstringlist &list, const ucstring &name, unichar separator,
                                bool caseSensitive);

ucstringlist::const_iterator stringlistIterOfValue(const ucstringlist &list, const ucstring &value,
                                                   unichar separator, bool caseSensitive);

// Changing and testing.

// Appends the lines of text (CR, LF or CR LF); with joinFirst the first line extends the last item.
void stringlistAppendLines(ucstringlist *list, const ucstring &text, bool joinFirst);
void stringlistAppendLines(ucstringlist *list, const ucstringlist &other, bool joinFirst);

// Sorts ascending in place; a null list is ignored.
void stringlistSort(stringlist *list, bool caseSensitive);
void stringlistSort(ucstringlist *list, bool caseSensitive);

// True for an empty list or one of a single empty item.
bool stringlistIsBlank(const stringlist &list);
bool stringlistIsBlank(const ucstringlist &list);

// True when a line, each unit cut to its low 8 bits, holds a byte above 127 or an "=".
bool stringlistCheckForHighASCII(const ucstringlist &list);
