// The four panel functions and their steps: parameters, defaults and the refusal without a user
// interface, the panel entries, and the chosen paths or contents as the result.
#include "fileplugin/operations/panels/FilePanels.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/operations/contents/ReadContents.h"
#include "fileplugin/operations/panels/PanelEntries.h"

#include <Foundation/NSObject.h>

#include <cstring>
#include <memory>
#include <string>

namespace varnel {

namespace {

// Each exported function hands its step to a common wrapper, which turns the step's status and
// text into the result. A step reads its parameters through one moving cursor, refuses to go on
// without a user interface, and then calls a helper that converts the texts to CFStrings and runs
// the panel. The chosen paths come back in a mutable string and are converted to host text. The
// contents function goes one stage further and uses the chosen path to read the file.
constexpr int16_t kNoVariant = 0;
constexpr int32_t kUserCancelled = -1;
constexpr const char *kDefaultPrompt = "Select a file.";
constexpr const char *kFolderPanelTitle = "Choose a Folder";

// What every panel call reads before its panel runs.
struct PanelRequest {
  std::string switches;
  tbx::TextUniquePtr prompt;
  // Filled for the save panel only; the other steps leave it empty.
  tbx::TextUniquePtr defaultName;
  tbx::TextUniquePtr initialFolder;
};

void readSwitches(const tbx::DataVect &parameters, uint32_t *cursor, std::string &switches) {
  char buffer[kSwitchesBufferSize];
  // The cursor moves past the switches here, so this must come before the other parameters are
  // read.
  getParamAsCString(parameters, buffer, sizeof buffer, cursor, kEncodingUtf8);
  switches = buffer;
}

// Reads the switches and the texts in the order of the prototype (missing ones are empty), and
// leaves the cursor on the step's first further parameter; -50 below the minimum count.
int32_t readRequest(const tbx::DataVect &parameters, uint32_t minimumCount, bool hasDefaultName,
                    PanelRequest &request, uint32_t *cursor) {
  if (parameters.Size() < minimumCount)
    return kParameterError;
  readSwitches(parameters, cursor, request.switches);
  getParamAsText(parameters, *request.prompt, cursor);
  // The default name lies between the prompt and the folder. Reading it for a function that lacks
  // it would shift every later parameter by one.
  if (hasDefaultName)
    getParamAsText(parameters, *request.defaultName, cursor);
  getParamAsText(parameters, *request.initialFolder, cursor);
  return 0;
}

// Appends a switch while the switches buffer has room for it.
void addSwitch(std::string &switches, const char *word) {
  // The sum counts the joining space, and the strict comparison leaves room for a terminating
  // null. "-OpenPackages" has 13 characters, so the current size plus 14 must stay below the
  // limit; otherwise the word is dropped without an error.
  if (switches.size() + 1 + std::strlen(word) < static_cast<std::size_t>(kSwitchesBufferSize))
    switches += std::string(" ") + word;
}

void replaceEmptyPrompt(tbx::Text &prompt) {
  if (prompt.GetSize() == 0)
    prompt.Assign(kDefaultPrompt, tbx::kEncodingUTF8);
}

// The starting folder's POSIX path, or empty when the text names no usable folder: the panel then
// starts where the system chooses.
std::string startFolderOf(const tbx::Text &initialFolder) {
  if (initialFolder.GetSize() == 0)
    return {};
  FileSpecOwner record;
  // A folder that cannot be resolved is not an error for the panel call, so the status is dropped.
  if (makeFileSpecFromPath(kOneLinePrefixes, initialFolder, kMakePosixPathWhenFound, false,
                           &record.record) != 0)
    return {};
  return posixPathOf(record.record);
}

// The pointer belongs to the string passed in, which must outlive the panel call; callers
// therefore keep the folder path in a local variable.
const char *orNull(const std::string &text) {
  return text.empty() ? nullptr : text.c_str();
}

// The chosen paths as host text, or the panel's code.
int32_t finishPanel(int32_t status, CFStringRef chosen, tbx::Text &text) {
  // Any nonzero panel status becomes the cancel code, and the output text is left alone.
  if (status != 0)
    return kUserCancelled;
  return cfStringToText(chosen, text);
}

// Keeps the strings alive until the panel has returned and its result has been converted. The
// second string holds the file types for a file panel and the default name for a save panel, and
// stays null for a folder panel. The result starts empty, and its capacity of 0 means no length
// limit.
struct PanelStrings {
  NSRef<CFStringRef> prompt;
  NSRef<CFStringRef> other;
  NSRef<CFMutableStringRef> result =
      NSRef<CFMutableStringRef>::adopt(CFStringCreateMutable(nullptr, 0));
};

int32_t makeString(const tbx::Text &text, NSRef<CFStringRef> &string) {
  CFStringRef made = nullptr;
  if (int32_t status = textToCFString(text, &made); status != 0)
    return status;
  // The new string already carries a reference owned by this function, so it is adopted without
  // another retain.
  string = NSRef<CFStringRef>::adopt(made);
  return 0;
}

int32_t showSelectFilePanel(const std::string &switches, const tbx::Text &prompt,
                            const tbx::Text &initialFolder, const tbx::Text *fileTypes,
                            tbx::Text &chosen) {
  PanelStrings strings;
  if (int32_t status = makeString(prompt, strings.prompt); status != 0)
    return status;
  // Missing or empty types leave the reference null, so the panel receives null and not an empty
  // string.
  if (fileTypes != nullptr && fileTypes->GetSize() > 0)
    if (int32_t status = makeString(*fileTypes, strings.other); status != 0)
      return status;
  const std::string start = startFolderOf(initialFolder);
  const int32_t status =
      runSelectFilePanel(switches.c_str(), strings.prompt.get(), nullptr, orNull(start),
                         strings.other.get(), strings.result.get());
  return finishPanel(status, strings.result.get(), chosen);
}

int32_t showSelectFolderPanel(const std::string &switches, const tbx::Text &prompt,
                              const tbx::Text &initialFolder, tbx::Text &chosen) {
  PanelStrings strings;
  if (int32_t status = makeString(prompt, strings.prompt); status != 0)
    return status;
  const std::string start = startFolderOf(initialFolder);
  // An empty prompt is passed as null, since this panel has a title of its own and its step does
  // not fill in the default prompt.
  const int32_t status =
      runSelectFolderPanel(switches.c_str(), prompt.GetSize() > 0 ? strings.prompt.get() : nullptr,
                           kFolderPanelTitle, orNull(start), strings.result.get());
  return finishPanel(status, strings.result.get(), chosen);
}

int32_t showSaveFilePanel(const std::string &switches, const tbx::Text &prompt,
                          const tbx::Text &defaultName, const tbx::Text &initialFolder,
                          tbx::Text &chosen) {
  PanelStrings strings;
  if (int32_t status = makeString(prompt, strings.prompt); status != 0)
    return status;
  if (defaultName.GetSize() > 0)
    if (int32_t status = makeString(defaultName, strings.other); status != 0)
      return status;
  const std::string start = startFolderOf(initialFolder);
  const int32_t status = runSaveFilePanel(switches.c_str(), strings.prompt.get(), nullptr,
                                          strings.other.get(), orNull(start), strings.result.get());
  return finishPanel(status, strings.result.get(), chosen);
}

int32_t selectFile(int16_t id, const tbx::DataVect &parameters, tbx::Text &chosen) {
  uint32_t cursor = 0;
  PanelRequest request;
  if (int32_t status = readRequest(parameters, 2, false, request, &cursor); status != 0)
    return status;
  // A script step carries its options as numbers after the folder, and they are turned into the
  // same switches a function call would pass. The values 1, 0, 0, 1 append "-AllowMultipleFiles
  // -HideInvisibles -OpenPackages". Each read advances the cursor, so the order must not change.
  if (isScriptStepId(id)) {
    if (getParamAsInteger(parameters, &cursor) == 1)
      addSwitch(request.switches, "-AllowMultipleFiles");
    // The test is reversed here: the switch is added when the option is 0.
    if (getParamAsInteger(parameters, &cursor) == 0)
      addSwitch(request.switches, "-HideInvisibles");
    if (getParamAsInteger(parameters, &cursor) == 1)
      addSwitch(request.switches, "-SelectPackages");
    if (getParamAsInteger(parameters, &cursor) == 1)
      addSwitch(request.switches, "-OpenPackages");
  }
  // Checked after the parameters, so a call with too few of them reports that error even without a
  // user interface.
  if (int32_t status = refuseWithoutGui(id, kNoVariant); status != 0)
    return status;
  replaceEmptyPrompt(*request.prompt);
  return showSelectFilePanel(request.switches, *request.prompt, *request.initialFolder,
                             &defaultTypesText(), chosen);
}

int32_t selectFolder(int16_t id, const tbx::DataVect &parameters, tbx::Text &chosen) {
  uint32_t cursor = 0;
  PanelRequest request;
  if (int32_t status = readRequest(parameters, 2, false, request, &cursor); status != 0)
    return status;
  if (int32_t status = refuseWithoutGui(id, kNoVariant); status != 0)
    return status;
  return showSelectFolderPanel(request.switches, *request.prompt, *request.initialFolder, chosen);
}

int32_t saveFile(int16_t id, const tbx::DataVect &parameters, tbx::Text &chosen) {
  uint32_t cursor = 0;
  PanelRequest request;
  if (int32_t status = readRequest(parameters, 2, true, request, &cursor); status != 0)
    return status;
  if (int32_t status = refuseWithoutGui(id, kNoVariant); status != 0)
    return status;
  // Done before the panel strings are made, because the prompt is converted to a CFString there.
  replaceEmptyPrompt(*request.prompt);
  return showSaveFilePanel(request.switches, *request.prompt, *request.defaultName,
                           *request.initialFolder, chosen);
}

int32_t contentsOfChosenFile(int16_t id, const tbx::DataVect &parameters, tbx::Text &contents) {
  uint32_t cursor = 0;
  PanelRequest request;
  // One parameter is enough here, as the prompt and the folder may both be missing.
  if (int32_t status = readRequest(parameters, 1, false, request, &cursor); status != 0)
    return status;
  int32_t encoding = kEncodingNative;
  bool toHostLineEndings = false;
  // A script step gives the encoding and the line ending option as two numbers, in this order; a
  // function call names them in its switches and falls back to the native encoding.
  if (isScriptStepId(id)) {
    encoding = validEncodingOrUtf8(static_cast<int32_t>(getParamAsInteger(parameters, &cursor)));
    toHostLineEndings = getParamAsInteger(parameters, &cursor) == 1;
  } else {
    encoding = parseEncodingSwitch(request.switches.c_str(), kEncodingNative);
    toHostLineEndings = hasSwitch(request.switches.c_str(), "-ConvertToTbsLinebreaks");
  }
  if (int32_t status = refuseWithoutGui(id, kNoVariant); status != 0)
    return status;
  replaceEmptyPrompt(*request.prompt);
  tbx::TextUniquePtr chosen;
  // No types text is given, unlike in the plain file selection. A cancelled panel returns here,
  // before any file is opened.
  if (int32_t status = showSelectFilePanel(request.switches, *request.prompt,
                                           *request.initialFolder, nullptr, *chosen);
      status != 0)
    return status;
  FileSpecOwner record;
  if (int32_t status = makeFileSpecFromPath(0, *chosen, 0, false, &record.record); status != 0)
    return status;
  if (int32_t status = readFileContentsAsText(record.record, 0, -1, encoding, contents);
      status != 0)
    return status;
  // Runs on the decoded text, so the conversion works on characters whatever the file's encoding
  // was.
  if (toHostLineEndings)
    convertLineEndings(contents, kLineEndingAllToCR);
  return 0;
}

using PanelCall = int32_t (*)(int16_t, const tbx::DataVect &, tbx::Text &);

// Returns 0 even when the step fails, because the step's status is delivered through the result.
int32_t answer(PanelCall call, int16_t id, const tbx::DataVect &parameters, tbx::Data &result) {
  tbx::TextUniquePtr text;
  setTextOrErrorResult(call(id, parameters, *text), *text, result);
  return 0;
}

} // namespace

int32_t selectFileDialogImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                             tbx::Data &result) {
  return answer(selectFile, id, parameters, result);
}

int32_t selectFolderDialogImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                               tbx::Data &result) {
  return answer(selectFolder, id, parameters, result);
}

int32_t saveFileDialogImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  return answer(saveFile, id, parameters, result);
}

int32_t contentsDialogImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  return answer(contentsOfChosenFile, id, parameters, result);
}

} // namespace varnel
