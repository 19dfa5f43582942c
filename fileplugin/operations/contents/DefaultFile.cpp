// The plug-in-wide defaults: the default file, the creator and type of new files, and the panel's
// type list.
#include "fileplugin/operations/contents/DefaultFile.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"

#include <cstring>

namespace varnel {

namespace {

// Sets the plug-in-wide defaults that later calls rely on: one file record, the creator and type
// codes, and the text of the panel's type list. The three Impl functions each read the parameter
// at index 1, change the shared state and put a status into the result, while returning 0
// themselves. The type setter also feeds its parameter to setPanelFileTypes, which walks label and
// pattern lines in pairs and lets appendPatternExtensions split each pattern line.
constexpr int32_t kTypeListWithoutReturnError = -4269;
constexpr char16_t kReturn = u'\r';

// Four or more bytes give the code of the first four, none gives 0, one to three keep it.
void takeFourCharCode(const char *bytes, uint32_t &code) {
  const std::size_t length = std::strlen(bytes);
  // The casts below keep a byte above 127 from being sign-extended where char is signed.
  if (length >= 4)
    code = makeFourCharCode(
        static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
        static_cast<unsigned char>(bytes[2]), static_cast<unsigned char>(bytes[3]));
  else if (length == 0)
    code = 0;
}

std::u16string unitsOf(const tbx::Text &text) {
  std::u16string units(text.GetSize(), u'\0');
  if (!units.empty())
    text.GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
  return units;
}

// Removes the first line and its CR; false when it was the last line.
bool dropLine(std::u16string &text) {
  const std::size_t end = text.find(kReturn);
  if (end == std::u16string::npos) {
    text.clear();
    return false;
  }
  text.erase(0, end + 1);
  return true;
}

} // namespace

int32_t setDefaultFileSpecImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                               tbx::Data &result) {
  if (parameters.Size() == 0) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  uint32_t cursor = 1;
  tbx::TextUniquePtr path;
  getParamAsText(parameters, *path, &cursor);
  // The old record is released before the new path is looked up, so a failed call does not bring
  // the former default back.
  disposeFileSpec(&gDefaultFileSpec);
  // A parent-only record of a file still to be made stays the default: it is looked up again on
  // every write.
  setResultErrorCode(makeFileSpecFromPath(kOneLinePrefixes, *path, 0, false, &gDefaultFileSpec),
                     result);
  return 0;
}

int32_t setDefaultCreatorImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                              tbx::Data &result) {
  if (parameters.Size() < 2) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  uint32_t cursor = 1;
  char creator[kSwitchesBufferSize];
  getParamAsCString(parameters, creator, sizeof creator, &cursor, 0);
  // A text of one to three bytes changes nothing here, yet the call still reports 0.
  takeFourCharCode(creator, gDefaultCreator);
  setResultErrorCode(0, result);
  return 0;
}

int32_t setDefaultTypeImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  char type[kSwitchesBufferSize] = "";
  tbx::TextUniquePtr list;
  if (parameters.Size() >= 2) {
    uint32_t cursor = 1;
    getParamAsCString(parameters, type, sizeof type, &cursor, 0);
    // The cursor goes back because the same parameter is read twice, first as bytes for the code
    // and then as text for the list.
    cursor = 1;
    getParamAsText(parameters, *list, &cursor);
  }
  // With fewer than two parameters both values are empty, which clears the list and sets the type
  // code to 0. A refused list leaves the type code alone: "TEXT" without a CR gives -4269.
  const int32_t status = setPanelFileTypes(*list, defaultTypesText());
  if (status == 0)
    takeFourCharCode(type, gDefaultType);
  setResultErrorCode(status, result);
  return 0;
}

int32_t setPanelFileTypes(const tbx::Text &text, tbx::Text &panelList) {
  // Emptied before the text is read, so the text must not be the panel list itself.
  panelList.DeleteText(0, tbx::Text::npos);
  std::u16string remaining = unitsOf(text);
  if (remaining.empty())
    return 0;
  if (remaining.find(kReturn) == std::u16string::npos)
    return kTypeListWithoutReturnError;
  std::u16string items;
  while (!remaining.empty()) {
    // A label with no line after it ends the loop without adding an item.
    if (!dropLine(remaining))
      break; // the label line
    // For "Text\r*.txt;*.text" the label is gone by now and "*.txt;*.text" is passed on. On the
    // last line find gives npos, and substr then takes all that is left.
    appendPatternExtensions(remaining.substr(0, remaining.find(kReturn)), items);
    dropLine(remaining);
  }
  panelList.AssignUnicodeWithLength(items.data(), static_cast<uint32_t>(items.size()));
  return 0;
}

void appendPatternExtensions(std::u16string line, std::u16string &panelList) {
  while (!line.empty()) {
    // "*.txt;*.text" becomes "txt;*.text", gives the item "txt", and the next round turns the
    // remaining "*.text" into "text".
    if (const std::size_t pattern = line.find(u"*."); pattern != std::u16string::npos)
      line.erase(0, pattern + 2);
    const std::size_t separator = line.find(u';');
    const std::u16string item = line.substr(0, separator);
    if (item.empty()) {
      // An empty item means a leading separator or nothing left; dropping one unit keeps the loop
      // moving.
      line.erase(0, 1);
      continue;
    }
    // The CR goes before an item, never after it, so the items of several pattern lines join
    // without a blank line.
    if (!panelList.empty())
      panelList.push_back(kReturn);
    panelList += item;
    line.erase(0, separator == std::u16string::npos ? line.size() : separator + 1);
  }
}

} // namespace varnel
