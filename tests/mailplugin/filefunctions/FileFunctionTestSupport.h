// The world of the file and folder function tests: a scratch home and tree, a boot volume named
// "Boot", the plug-in linked into an in-process host whose front database lies in its own
// folder, and calls of the implementations with named parameters.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HostLocations.h"
#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/mailplugin/support/TestText.h"

namespace tbx_test {

// A named parameter as the host would pass it: a text, or a number (the host's numbers arrive
// as floats).
struct NamedParameter {
  std::string name;
  std::string text;
  bool isNumber = false;
  double number = 0;
  NamedParameter(std::string parameterName, std::string value)
      : name(std::move(parameterName)), text(std::move(value)) {}
  NamedParameter(std::string parameterName, const char *value)
      : name(std::move(parameterName)), text(value) {}
  NamedParameter(std::string parameterName, double value)
      : name(std::move(parameterName)), isNumber(true), number(value) {}
};

struct CallOutcome {
  std::string error;
  std::unique_ptr<HLXVariable> result = std::make_unique<HLXVariable>();
  std::string text() const { return utf8(result->variableAsString(lineEndingCR)); }
};

using Implementation = ucstring (*)(const HLXVariableArray &, HLXVariable *);

inline HLXVariableArray namedParameters(const std::vector<NamedParameter> &parameters) {
  HLXVariableArray list;
  for (const NamedParameter &parameter : parameters) {
    if (parameter.isNumber)
      list.addFloatVariable(u(parameter.name), parameter.number);
    else
      list.addStringVariable(u(parameter.name), u(parameter.text));
  }
  return list;
}

inline CallOutcome callImplementation(Implementation implementation,
                                      const std::vector<NamedParameter> &parameters) {
  CallOutcome outcome;
  outcome.error = utf8(implementation(namedParameters(parameters), outcome.result.get()));
  return outcome;
}

// True when `cmp` finds the two files equal.
inline bool sameBytes(const std::filesystem::path &first, const std::filesystem::path &second) {
  const std::string command = "cmp -s '" + first.string() + "' '" + second.string() + "'";
  return std::system(command.c_str()) == 0;
}

class FileFunctionWorld {
public:
  explicit FileFunctionWorld(int16_t extensionVersion = 60, bool withDatabaseFile = true)
      : scratch_("UTC") {
    writeFile(scratch_.root() / "mountinfo", "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                             "23 22 0:21 / /proc rw - proc proc rw\n");
    scratch_.set("TBX_MOUNTINFO", (scratch_.root() / "mountinfo").string());
    scratch_.set("TBX_ROOT_VOLUME_NAME", "Boot");
    std::filesystem::create_directories(tree());
    std::filesystem::create_directories(scratch_.home() / "Desktop");
    installTestPreferences();
    installHostLocations();
    tbx_host::HostSettings settings;
    settings.extensionVersion = extensionVersion;
    if (withDatabaseFile) {
      writeFile(databaseFolder() / "Contacts.sqlite", "");
      settings.databasePath = (databaseFolder() / "Contacts.sqlite").string();
    }
    harness_ = std::make_unique<tbx_host::PluginTestHarness>(settings);
    harness_->linkPlugin("Mailvane_Plus", linkedMailEntry);
  }
  ~FileFunctionWorld() {
    harness_.reset();
    hlxFileRefLocations() = HLXFileRefLocations();
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    testPreferences() = TestPreferences();
  }

  ScratchEnvironment &scratch() { return scratch_; }
  tbx_host::PluginTestHarness &harness() { return *harness_; }
  std::filesystem::path tree() const { return scratch_.root() / "tree"; }
  std::filesystem::path databaseFolder() const { return scratch_.root() / "database"; }
  // A path below the tree as text.
  std::string at(const std::string &relative) const { return (tree() / relative).string(); }

private:
  ScratchEnvironment scratch_;
  std::unique_ptr<tbx_host::PluginTestHarness> harness_;
};

// The path in HFS form on the boot volume "Boot" ("Boot:tmp:x:file").
inline std::string hfsPath(const std::filesystem::path &path) {
  std::string text = "Boot";
  for (const auto &part : path.relative_path())
    text += ":" + part.string();
  return text;
}
// The path in Windows form ("\tmp\x\file").
inline std::string windowsPath(const std::filesystem::path &path) {
  std::string text;
  for (const auto &part : path.relative_path())
    text += "\\" + part.string();
  return text;
}

class FileFunctionTest : public ::testing::Test {
protected:
  FileFunctionWorld world;
  std::string at(const std::string &relative) const { return world.at(relative); }
  std::filesystem::path tree() const { return world.tree(); }
};

} // namespace tbx_test
