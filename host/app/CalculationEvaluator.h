// Evaluates the host's calculations: literals, "&", variables, Let, fields of the current
// records, the host's Get and text functions, and the functions plug-ins registered.
#pragma once

#include "host/app/CalculationSyntax.h"
#include "host/app/CalculationValue.h"
#include "host/app/FunctionRegistry.h"
#include "host/app/HostDatabase.h"
#include "host/app/HostSettings.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tbx_host {

// A calculation's value, or the host's error code when it failed.
struct CalculationOutcome {
  HostErrorCode error = kHostNoError;
  CalculationValue value;
  std::string detail; // what failed, for the command line
};

// Runs work that fills in an outcome and answers it; a CalculationError thrown on the way gives
// its code and text, any other exception the unexpected error with its text.
template <typename Work> CalculationOutcome outcomeOf(Work &&work) {
  CalculationOutcome outcome;
  try {
    work(outcome);
  } catch (const CalculationError &error) {
    outcome.error = error.code();
    outcome.detail = error.what();
  } catch (const std::exception &error) {
    outcome.error = kHostErrorUnexpected;
    outcome.detail = error.what();
  }
  return outcome;
}

class CalculationEvaluator {
public:
  // Builds a container from a file's name and bytes, as the host does when a file is stored.
  using ContainerBuilder =
      std::function<CalculationValue(const std::string &fileName, std::vector<uint8_t> bytes)>;

  CalculationEvaluator(const HostSettings &settings, HostDatabase &database,
                       const FunctionRegistry &registry);

  // Never throws for a bad calculation or a failing plug-in: the error code says what failed.
  CalculationOutcome evaluate(const std::string &calculation);
  // The Get function of the host's numbering (1061 is LayoutTableName).
  CalculationOutcome evaluateGetFunction(int16_t id);
  CalculationOutcome callScriptStep(const std::string &name, const std::string &parameterText);

  // Throwing forms, for nested use.
  CalculationValue evaluateTree(const CalculationNode &node);
  CalculationValue getFunction(const std::string &name);

  // Script variables ($name) and global variables ($$name); names ignore ASCII case.
  void setVariable(const std::string &name, CalculationValue value);
  std::optional<CalculationValue> variable(const std::string &name) const;
  void clearScriptVariables();

  // The table of the current layout: by default the database's first table.
  std::string layoutTableName();
  void setLayoutTableName(std::string table) { layoutTable_ = std::move(table); }

  // For tests of plug-in code: a calculation text or Get function id answered with a given
  // value or error instead of being evaluated.
  void injectAnswer(const std::string &calculation, CalculationOutcome outcome);
  void injectGetFunctionAnswer(int16_t id, CalculationOutcome outcome);
  void clearInjectedAnswers();

  // The error of the last script step, for Get(LastError).
  void setLastError(HostErrorCode error) { lastError_ = error; }

  void setContainerBuilder(ContainerBuilder builder) { containerBuilder_ = std::move(builder); }

private:
  struct BuiltIns;

  CalculationValue callFunction(const CalculationNode &call);
  // Calls a registered function through its own copies of the invoker and name: a plug-in may
  // unregister or register again, and so drop the entry and its texts, during its call.
  CalculationValue callRegistered(PluginCallInvoker invoker, int16_t id, const std::string &name,
                                  const std::vector<CalculationValue> &arguments);
  CalculationValue evaluateLet(const CalculationNode &let);
  CalculationValue fieldValue(const std::string &table, const std::string &field);
  CalculationValue nameValue(const CalculationNode &node);
  CalculationValue fieldByName(const std::string &qualifiedName);
  CalculationValue valueFromDatabase(const DatabaseValue &cell, const std::string &fieldName);

  const HostSettings &settings_;
  HostDatabase &database_;
  const FunctionRegistry &registry_;
  std::map<std::string, CalculationValue> scriptVariables_;
  std::map<std::string, CalculationValue> globalVariables_;
  std::vector<std::map<std::string, CalculationValue>> letScopes_;
  std::optional<std::string> layoutTable_;
  std::map<std::string, CalculationOutcome> injectedAnswers_;
  std::map<int16_t, CalculationOutcome> injectedGetAnswers_;
  ContainerBuilder containerBuilder_;
  int evaluationDepth_ = 0;
  HostErrorCode lastError_ = kHostNoError;
};

} // namespace tbx_host
