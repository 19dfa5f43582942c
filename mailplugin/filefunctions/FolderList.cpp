// Listing one folder: a row of name, type, size and modification date per item, filtered by a
// file-name pattern, every name as the folder holds it.
#include "mailplugin/filefunctions/FolderFunctions.h"

#include "mailplugin/filefunctions/FileFunctionSupport.h"
#include "mailplugin/files/HLXFileRefEx.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/StringRegEx.h"

namespace {

// The pattern as a regular expression: "." is literal, "*" any run, "?" one character; any other
// regular-expression syntax keeps its meaning.
ucstring wildcardExpression(const ucstring &wildcard) {
  ucstring expression = fileFunctionText("^");
  for (const unichar unit : wildcard) {
    if (unit == u'.')
      expression += fileFunctionText("\\.");
    else if (unit == u'*')
      expression += fileFunctionText(".*");
    else if (unit == u'?')
      expression += u'.';
    else
      expression += unit;
  }
  expression += u'$';
  return expression;
}

bool isHexDigit(unichar unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') ||
         (unit >= u'a' && unit <= u'f');
}

// "%" and the hex digits of the character's UTF-8 bytes.
ucstring percentEscape(const ucstring &character) {
  static const char digits[] = "0123456789ABCDEF";
  ucstring escaped;
  for (const char byte : ucstringToUTF8String(character)) {
    const auto value = static_cast<unsigned char>(byte);
    escaped += u'%';
    escaped += static_cast<unichar>(digits[value >> 4]);
    escaped += static_cast<unichar>(digits[value & 0x0F]);
  }
  return escaped;
}

// The name as it stands in a row. A carriage return or line feed, and a character where either
// separator would begin (counting the field separator that follows the name), would end the row
// or the field early and forge an entry, so each is written "%" and the hex of its UTF-8 bytes
// ("%0D", "%0A"); a "%" that would read as such an escape is written "%25", so that every other
// name is the text that reaches the item again.
ucstring rowName(const ucstring &name, const ucstring &fieldSeparator,
                 const ucstring &rowSeparator) {
  const ucstring followed = name + fieldSeparator;
  const auto separatorAt = [&](size_t index) {
    return followed.compare(index, fieldSeparator.size(), fieldSeparator) == 0 ||
           followed.compare(index, rowSeparator.size(), rowSeparator) == 0;
  };
  ucstring row;
  row.reserve(name.size());
  for (size_t index = 0; index < name.size(); ++index) {
    const bool pair = name[index] >= 0xD800 && name[index] <= 0xDBFF && index + 1 < name.size() &&
                      name[index + 1] >= 0xDC00 && name[index + 1] <= 0xDFFF;
    const ucstring character = name.substr(index, pair ? 2 : 1);
    const unichar unit = character[0];
    const bool endsSomething = unit == u'\r' || unit == u'\n' || separatorAt(index);
    const bool readsAsEscape = unit == u'%' && index + 2 < name.size() &&
                               isHexDigit(name[index + 1]) && isHexDigit(name[index + 2]);
    if (pair)
      ++index;
    if (endsSomething || readsAsEscape)
      row += percentEscape(character);
    else
      row += character;
  }
  return row;
}

ucstring itemRow(const HLXFileRefListEntry &item, const ucstring &fieldSeparator,
                 const ucstring &rowSeparator) {
  ucstring row = rowName(item.name, fieldSeparator, rowSeparator) + fieldSeparator;
  row += fileFunctionText(item.isFolder ? "dir" : "file");
  row += fieldSeparator;
  // A folder has no size of its own.
  row += ucstringFromString(!item.hasSize || item.isFolder ? std::string("0")
                                                           : stringFromInteger(item.size));
  row += fieldSeparator;
  row +=
      ucstringFromString(item.hasModificationDate
                             ? item.modificationDate.dateTimeString(false, dateTimeStringFormatMDY)
                             : std::string("01/01/2000 00:00:00"));
  return row;
}

ucstring listFolder(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring path = textParameter(parameters, "Path");
  if (path.empty())
    return fileFunctionText("You must specify the path to list ('Path' parameter).");
  const ucstring wildcard = stringNormalize(textParameter(parameters, "Wildcard"));
  StringRegEx pattern;
  if (!wildcard.empty()) {
    const ucstring expression = wildcardExpression(wildcard);
    if (!pattern.setExpression(expression, regExSyntaxPerl, false))
      return fileFunctionText("Could not compile wildcard regular expression: ") + expression +
             fileFunctionText("; Error: ") + ucstringFromUTF8String(pattern.errorString());
  }
  ucstring fieldSeparator = textParameter(parameters, "FieldSeperator");
  if (fieldSeparator.empty())
    fieldSeparator = fileFunctionText("||");
  ucstring rowSeparator = textParameter(parameters, "RowSeperator");
  if (rowSeparator.empty())
    rowSeparator = fileFunctionText("\r");

  HLXFileRefEx folder;
  folder.parsePath(path);
  if (!folder.dirExists())
    return fileFunctionText("Path is not valid: ") + folder.errorString();
  std::vector<HLXFileRefListEntry> items;
  if (!folder.listEntries(&items, listFieldName | listFieldType | listFieldSize |
                                      listFieldModificationDate))
    return fileFunctionText("Could not list files: ") + folder.errorString();

  ucstring listing;
  for (const HLXFileRefListEntry &item : items) {
    if (!wildcard.empty() && !pattern.match(stringNormalize(item.name))) {
      // Not matching is the usual answer; an engine that gives up ends the call.
      if (pattern.failure() == StringRegExFailure::engineFailed)
        return fileFunctionText("Could not list files: ") +
               ucstringFromUTF8String(pattern.errorString());
      continue;
    }
    listing += itemRow(item, fieldSeparator, rowSeparator) + rowSeparator;
  }
  setStringResult(result, listing);
  return ucstring();
}

} // namespace

ucstring Folder_ListImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_ListImp", result,
                              [&] { return listFolder(parameters, result); });
}
