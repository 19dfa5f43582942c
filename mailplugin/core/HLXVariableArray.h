// An ordered list of named, typed values with lookups by name and position and a text form.
#pragma once

#include <cstdint>
#include <list>

#include "mailplugin/text/ucstring.h"

class HLXVariable;
class HLXDateTime;

// The list that holds the variables; positions handed out by lookups are iterators into it.
using HLXVariableList = std::list<HLXVariable>;

class HLXVariableArray {
public:
  HLXVariableArray();
  HLXVariableArray(const HLXVariableArray &source);
  HLXVariableArray &operator=(const HLXVariableArray &) = delete;
  virtual ~HLXVariableArray();

  virtual HLXVariableList &mutableVariableArray();
  virtual const HLXVariableList &variableArray() const;

  // Lookups compare names trimmed and with ASCII letters upper-cased; the first match wins. An
  // empty name finds the first unnamed variable. A lookup that finds nothing leaves the position.
  bool variableWithName(const ucstring &name, HLXVariableList::const_iterator *position) const;
  bool mutableVariableWithName(const ucstring &name, HLXVariableList::iterator *position);
  bool variableAtIndex(uint64_t index, HLXVariableList::const_iterator *position) const;
  bool mutableVariableAtIndex(uint64_t index, HLXVariableList::iterator *position);

  // Every member below that can fail answers an error text, empty on success.
  ucstring variableNameIsValid(const ucstring &name, bool checkDuplicates) const;
  ucstring setNameOfVariableAtIndex(const ucstring &name, uint64_t index, bool checkDuplicates);

  // The add family appends a new variable and never looks for a duplicate name; nameChecked
  // true skips the check for forbidden characters.
  ucstring addVariable(const HLXVariable &variable, bool nameChecked = false);
  ucstring addStringVariable(const ucstring &name, const ucstring &value, bool nameChecked = false);
  ucstring addListVariable(const ucstring &name, const ucstring &value, bool nameChecked = false);
  ucstring addListVariable(const ucstring &name, const ucstringlist &value,
                           bool nameChecked = false);
  ucstring addArrayVariable(const ucstring &name, const ucstring &value, bool nameChecked = false);
  ucstring addArrayVariable(const ucstring &name, const HLXVariableArray &value,
                            bool nameChecked = false);
  ucstring addIntegerVariable(const ucstring &name, const ucstring &value,
                              bool nameChecked = false);
  ucstring addIntegerVariable(const ucstring &name, int64_t value, bool nameChecked = false);
  ucstring addFloatVariable(const ucstring &name, const ucstring &value, bool nameChecked = false);
  ucstring addFloatVariable(const ucstring &name, double value, bool nameChecked = false);
  ucstring addFloatStringVariable(const ucstring &name, const ucstring &value,
                                  bool nameChecked = false);
  ucstring addDateVariable(const ucstring &name, const HLXDateTime &value,
                           bool nameChecked = false);
  ucstring addTimeVariable(const ucstring &name, const HLXDateTime &value,
                           bool nameChecked = false);
  ucstring addTimestampVariable(const ucstring &name, const HLXDateTime &value,
                                bool nameChecked = false);
  ucstring addPointerVariable(const ucstring &name, const void *value, bool nameChecked = false);

  // The set family replaces the value of the first variable of that name, or appends one.
  ucstring setStringVariable(const ucstring &name, const ucstring &value);
  ucstring setListVariable(const ucstring &name, const ucstring &value);
  ucstring setArrayVariable(const ucstring &name, const ucstring &value);
  ucstring setIntegerVariable(const ucstring &name, const ucstring &value);
  ucstring setIntegerVariable(const ucstring &name, int64_t value);
  ucstring setFloatVariable(const ucstring &name, const ucstring &value);

  void removeVariable(const ucstring &name);
  void copyFromVariableArray(const HLXVariableArray &source);

  // The text form: one named value a line.
  void copyVariablesToList(ucstringlist *lines, bool quoteText, bool skipLists) const;
  ucstring parseVariables(const ucstring &text, bool addNew, bool commaDelimits,
                          bool lineEndDelimits);
  ucstring parseVariables(const ucstringlist &lines, bool addNew, bool commaDelimits,
                          bool lineEndDelimits);
  // Adds or sets one variable whose type is chosen from the look of the text.
  ucstring addVariable(const ucstring &name, const ucstring &text, bool nameChecked = false);
  ucstring setVariable(const ucstring &name, const ucstring &text);

private:
  HLXVariableList variables_;
};

#include "mailplugin/core/HLXVariable.h"
