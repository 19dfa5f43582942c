// Mailvane_StatusWindow and its step, over the status window's interface and the remembered
// position in the preferences.
#include "mailplugin/functions/Function_StatusWindow.h"

#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/transport/StatusWindowCalls.h"

namespace {

// Drives the single status window that statusWindowCalls() gives, choosing one branch by the
// normalized action. Function and step differ only in their declarations; both end in
// statusWindowImp, which needs no session. Missing coordinates are filled from the preferences
// before the branch is chosen, and only Hide writes them back. The result text starts with a
// heading line followed by coordinates, while the returned text is kept for errors.
ucstring runStatusWindow(FamilyCall &call) {
  return statusWindowImp(call.parameters, &call.result);
}

const FamilyCallback &statusWindowFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "StatusWindow",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Action", "Left", "Top", "WindowTitle"},
                                       .implementationName = "statusWindowImp",
                                       .implementation = runStatusWindow};
  return callback;
}

// No choice in the list shows the window.
const FamilyCallback &statusWindowScriptStep() {
  // The first parameter has no name of its own because the list choice at position 0 supplies
  // "Action", so choice 4 reaches the implementation as "Move".
  static const FamilyCallback callback{
      .kind = CallbackKind::scriptStep,
      .name = "Status Window",
      .sourceFile = __FILE__,
      .parameterNames = {nullptr, "Left", "Top", "WindowTitle"},
      .listChoices = {{.position = 0,
                       .parameterName = "Action",
                       .defaultText = "Show",
                       .items = {{1, "Show"}, {2, "Hide"}, {3, "State"}, {4, "Move"}}}},
      .implementationName = "statusWindowImp",
      .implementation = runStatusWindow};
  return callback;
}

// An absent parameter and a given 0 both answer 0, which statusWindowImp takes as "not given".
int64_t integerParameter(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  return parameters.variableWithName(ucstringFromUTF8CStr(name), &position)
             ? position->variableAsInteger()
             : 0;
}

ucstring number(int32_t value) {
  return ucstringFromUTF8String(std::to_string(value), false);
}

// The heading and the numbers, each after a carriage return.
ucstring positionReport(const char *heading, std::initializer_list<int32_t> numbers) {
  // "Status Shown." with 120 and 80 becomes three lines: the heading, 120 and 80. Scripts can pick
  // a coordinate by its line number.
  ucstring report = ucstringFromUTF8CStr(heading);
  for (int32_t value : numbers)
    report += "\r"_uc + number(value);
  return report;
}

} // namespace

ucstring statusWindowImp(const HLXVariableArray &parameters, HLXVariable *result) {
  const ucstring action = stringNormalize(parameterText(parameters, "Action"));
  int32_t left = static_cast<int32_t>(integerParameter(parameters, "Left"));
  int32_t top = static_cast<int32_t>(integerParameter(parameters, "Top"));
  const ucstring title = stringTrim(parameterText(parameters, "WindowTitle"));

  // Held until the window has been shown, moved or hidden. Without the preferences the action
  // still runs, only without remembered positions.
  const ScopedPreferences preferences("Mailvane_StatusWindow");
  PluginPrefs *store = preferences.store();
  if (store != nullptr) {
    // Each coordinate is replaced on its own: Left 0 with Top 200 takes the remembered left and
    // keeps 200. Where nothing has been remembered, -1 goes on to the window.
    if (left == 0)
      left = static_cast<int32_t>(store->integerPref("LastStatusLeft"_uc, -1));
    if (top == 0)
      top = static_cast<int32_t>(store->integerPref("LastStatusTop"_uc, -1));
  }

  StatusWindowCalls &window = statusWindowCalls();
  int32_t currentLeft = 0;
  int32_t currentTop = 0;
  if (action == "SHOW"_uc) {
    // Must be read before show(), which changes the answer. A window that was already open gets
    // the new title but stays where it is, so Left and Top count only when it is opened here.
    const bool wasOpen = window.isOpen();
    if (!wasOpen)
      window.show();
    window.setCustomTitle(title);
    if (!wasOpen)
      window.move(left, top);
    // Read back after the move, so the report gives the window's actual place rather than the
    // requested one.
    window.getCoords(&currentLeft, &currentTop);
    setTextResult(result, positionReport("Status Shown.", {currentLeft, currentTop}));
    return ucstring();
  }
  if (action == "HIDE"_uc) {
    // Hiding a closed window is an error and leaves the result untouched, whereas State reports a
    // closed window as a normal answer.
    if (!window.isOpen())
      return "Could not Hide the Status Window because it is not open."_uc;
    window.getCoords(&currentLeft, &currentTop);
    if (store != nullptr) {
      store->setIntegerPref("LastStatusLeft"_uc, currentLeft);
      store->setIntegerPref("LastStatusTop"_uc, currentTop);
      // A window's place is remembered at best; a save that fails costs only that, and the
      // debug log says why.
      static_cast<void>(store->save());
    }
    setTextResult(result, positionReport("Status Hidden.", {currentLeft, currentTop}));
    // Comes last, so that the position saved and reported above was read while the window was
    // still open.
    window.hide();
    return ucstring();
  }
  if (action == "MOVE"_uc) {
    // The old place is read before the move and reported first: from 100, 50 to 300, 200 the lines
    // after the heading are 100, 50, 300, 200. A move saves nothing; the next Hide does.
    int32_t oldLeft = 0;
    int32_t oldTop = 0;
    window.getCoords(&oldLeft, &oldTop);
    window.move(left, top);
    window.getCoords(&currentLeft, &currentTop);
    setTextResult(result,
                  positionReport("Status Moved.", {oldLeft, oldTop, currentLeft, currentTop}));
    return ucstring();
  }
  if (action == "STATE"_uc) {
    if (!window.isOpen()) {
      // The two carriage returns keep the three-line form of the other State answer, with left and
      // top empty.
      setTextResult(result, "Status Hidden.\r\r"_uc);
      return ucstring();
    }
    window.getCoords(&currentLeft, &currentTop);
    setTextResult(result, positionReport("Status Shown.", {currentLeft, currentTop}));
    return ucstring();
  }
  // The function declares no default action, so leaving it out ends here, while the step falls
  // back on Show.
  return "Unknown Action: "_uc + action +
         "; Valid Actions are \"Show\", \"Hide\", \"Move\", or \"State\"."_uc;
}

tbx::errcode StatusWindowFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(statusWindowFunction(), environment, parameters, result);
}

tbx::errcode StatusWindowScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(statusWindowScriptStep(), environment, parameters, result);
}
