// Listing one folder: a row of name, type, size and modification date per item, filtered by a
// file-name pattern, in the order the file system gives.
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

// The text of a field of an item's record, or the default when the record lacks it.
const HLXVariable *recordField(const HLXVariable &record, const char *name) {
  return parameterNamed(record.arrayValue(), name);
}

ucstring itemRow(const HLXVariable &item, const ucstring &fieldSeparator) {
  const HLXVariable *type = recordField(item, "Type");
  const HLXVariable *size = recordField(item, "Size");
  const HLXVariable *modified = recordField(item, "ModDate");
  const bool isFolder = type != nullptr && type->stringValue() == fileFunctionText("dir");
  ucstring row = item.name() + fieldSeparator;
  row += type == nullptr ? fileFunctionText("unknown") : type->stringValue();
  row += fieldSeparator;
  // A folder has no size of its own.
  row += ucstringFromString(size == nullptr || isFolder ? std::string("0")
                                                        : stringFromInteger(size->integerValue()));
  row += fieldSeparator;
  row += ucstringFromString(modified == nullptr ? std::string("01/01/2000 00:00:00")
                                                : modified->timestampValue().dateTimeString(
                                                      false, dateTimeStringFormatMDY));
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
  HLXVariableArray items;
  if (!folder.listItems(&items, false,
                        listFieldName | listFieldType | listFieldSize | listFieldCreationDate |
                            listFieldModificationDate,
                        pathStyleStored))
    return fileFunctionText("Could not list files: ") + folder.errorString();

  ucstring listing;
  for (const HLXVariable &item : items.variableArray()) {
    if (!wildcard.empty() && !pattern.match(item.nameUppercase())) {
      // Not matching is the usual answer; an engine that gives up ends the call.
      if (pattern.failure() == StringRegExFailure::engineFailed)
        return fileFunctionText("Could not list files: ") +
               ucstringFromUTF8String(pattern.errorString());
      continue;
    }
    listing += itemRow(item, fieldSeparator) + rowSeparator;
  }
  setStringResult(result, listing);
  return ucstring();
}

} // namespace

ucstring Folder_ListImp(const HLXVariableArray &parameters, HLXVariable *result) {
  return tracedImplementation(__LINE__, "Folder_ListImp", result,
                              [&] { return listFolder(parameters, result); });
}
