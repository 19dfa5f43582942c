// The text form of variable arrays: typed values, quoted texts, lists and nested arrays, read as
// one text or as lines, written back and read again.
#include "mailplugin/core/HLXVariableArray.h"

#include "fuzz/support/FuzzInput.h"

#include <string>

namespace {

void readTypedValues(const HLXVariableArray &array) {
  for (const HLXVariable &variable : array.variableArray()) {
    variable.variableAsString(lineEndingCRLF);
    if (variable.type() == varTypeArray)
      readTypedValues(variable.arrayValue());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.takeByte();
  const bool asLines = flags & 1, addNew = flags & 2, commaDelimits = flags & 4,
             lineEndDelimits = flags & 8;
  const std::string_view text = input.rest();

  HLXVariableArray array;
  if (asLines) {
    ucstringlist lines;
    tbx_fuzz::FuzzInput pieces(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    while (!pieces.empty())
      lines.push_back(ucstringFromUTF8String(std::string(pieces.takeUntil('\n'))));
    array.parseVariables(lines, addNew, commaDelimits, lineEndDelimits);
  } else {
    array.parseVariables(ucstringFromUTF8String(std::string(text)), addNew, commaDelimits,
                         lineEndDelimits);
  }
  readTypedValues(array);
  HLXVariableList::const_iterator position;
  array.variableWithName(ucstringFromUTF8CStr("Name"), &position);
  array.variableAtIndex(3, &position);

  // What the writer makes of it must read again.
  ucstringlist written;
  array.copyVariablesToList(&written, true, false);
  HLXVariableArray reread;
  reread.parseVariables(written, true, false, true);
  readTypedValues(reread);
  return 0;
}
