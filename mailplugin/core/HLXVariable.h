// A named value of one of eleven types: the plug-in's one value type.
#pragma once

#include <cstdint>

#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

enum HLXVariableType : int32_t {
  varTypeNone = 0,
  varTypeString = 1,
  varTypeInteger = 2,
  varTypeFloat = 3,
  varTypeFloatString = 4,
  varTypeArray = 5,
  varTypeList = 6,
  varTypeDate = 7,
  varTypeTime = 8,
  varTypeTimestamp = 9,
  varTypePointer = 10,
};

class HLXVariable {
public:
  HLXVariable();
  HLXVariable(const HLXVariable &source);
  HLXVariable &operator=(const HLXVariable &) = delete;
  virtual ~HLXVariable();

  virtual ucstring &mutableName();
  virtual const ucstring &name() const;
  virtual ucstring &mutableNameUppercase();
  virtual const ucstring &nameUppercase() const;
  virtual ucstring &mutableStringValue();
  virtual const ucstring &stringValue() const;
  virtual void _setIntegerValue(int64_t value);
  virtual int64_t integerValue() const;
  virtual void _setFloatValue(double value);
  virtual double floatValue() const;
  virtual ucstringlist &mutableListValue();
  virtual const ucstringlist &listValue() const;
  virtual HLXDateTime &mutableTimestampValue();
  virtual const HLXDateTime &timestampValue() const;
  virtual void setType(HLXVariableType type);
  virtual HLXVariableType type() const;
  virtual HLXVariableArray &mutableArrayValue();
  virtual const HLXVariableArray &arrayValue() const;

  // Stores the name trimmed and its lookup key (trimmed, ASCII upper-cased).
  void setName(const ucstring &name);
  // Empties the value and sets varTypeNone; true also empties the name. The date-time stays.
  void clear(bool clearName);
  void copyFromVariable(const HLXVariable &source);

  bool empty() const;
  int64_t variableAsInteger() const;
  bool variableAsBoolean() const;
  ucstring variableAsString(StringLineEndingType ending) const;
  // Replaces the list's contents by the value as lines; a null list is ignored.
  void copyVariableToList(ucstringlist *list) const;
  // Converts in place; targets outside varTypeString to varTypeTimestamp change nothing.
  void coerceToType(HLXVariableType newType);

private:
  ucstring name_;
  ucstring nameUppercase_;
  ucstring stringValue_;
  int64_t integerValue_ = 0;
  double floatValue_ = 0.0;
  ucstringlist listValue_;
  HLXDateTime timestampValue_;
  HLXVariableType type_ = varTypeNone;
  HLXVariableArray arrayValue_;
};
