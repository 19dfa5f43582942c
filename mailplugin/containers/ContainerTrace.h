// The debug trace scope of a container operation, open only while debug mode is on.
#pragma once

#include <optional>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/text/ucstring.h"

class ContainerTrace {
public:
  ContainerTrace(const char *sourceFile, uint32_t lineNumber, const char *operationName) {
    if (debugMode() != debugModeOff)
      scope_.emplace(sourceFile, lineNumber, operationName);
  }
  bool active() const { return scope_.has_value(); }
  void line(uint32_t lineNumber, const ucstring &text) {
    if (scope_)
      scope_->output(lineNumber, text);
  }

private:
  std::optional<FunctionDebug> scope_;
};
