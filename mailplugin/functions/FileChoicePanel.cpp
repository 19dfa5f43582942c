// The one-file open panel of the attachment and inline-image dialog members.
#include "mailplugin/functions/FileChoicePanel.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/StringHelpers.h"

bool chooseOneFileInPanel(const HLXVariableArray &parameters, HLXFileRef *chosen) {
  const ucstring startPath = parameterText(parameters, "StartPath");
  // A start that names nothing leaves the panel where the system opens it.
  if (!startPath.empty() && !chosen->parsePath(startPath))
    *chosen = HLXFileRef();
  const ucstring prompt = stringTrim(parameterText(parameters, "Prompt"));
  return chosen->selectFileNameDialog(dialogTypeOpenFile, nullptr, nullptr, true,
                                      prompt.empty() ? nullptr : &prompt);
}
