// The file plug-in's entry linked into an in-process host, wired as the bundle wires it, with its
// process-wide state reset, a private home and the system log captured.
#pragma once

#include "fileplugin/Routes.h"
#include "fileplugin/core/LifeCycle.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/PluginState.h"
#include "host/app/testing/PluginTestHarness.h"
#include "host/sdk/FaultInjection.h"
#include "host/sdk/TbWrapper.h"
#include "tests/support/ScratchEnvironment.h"

#include <memory>
#include <string>
#include <vector>

namespace tbx_test {

// A host text as UTF-8.
inline std::string utf8OfText(const tbx::Text &text) {
  std::string bytes(text.GetSize() * 4 + 1, '\0');
  text.GetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, tbx::Text::npos,
                tbx::kEncodingUTF8);
  return bytes.c_str();
}

inline std::vector<std::string> &capturedSystemLog() {
  static std::vector<std::string> lines;
  return lines;
}

// The captured lines that report a start-up or shut-down problem.
inline std::vector<std::string> problemLines() {
  std::vector<std::string> found;
  for (const std::string &line : capturedSystemLog()) {
    if (line.find(" problem") != std::string::npos)
      found.push_back(line);
  }
  return found;
}

inline void captureSystemLogLine(const char *message) {
  capturedSystemLog().emplace_back(message);
}

// Routes every function and step to its implementation, as the bundle's entry does once.
inline void wireVarnelPlugin() {
  varnel::installWiring(varnel::filePluginWiring());
}

// Everything the plug-in keeps from one load to the next, back to its state at load.
inline void resetVarnelState() {
  wireVarnelPlugin();
  varnel::gDisabledPassword.clear();
  varnel::gDebugLogOn = false;
  varnel::debugLogText().DeleteText(0, tbx::Text::npos);
  for (bool &flag : varnel::gOptionalRegistered)
    flag = false;
  varnel::gRegistrationCount = 0;
  varnel::gBundleVersion = 0;
  varnel::gAppType = 255;
  varnel::gExtensionVersion = 0;
  varnel::gCallBlock = nullptr;
  capturedSystemLog().clear();
  tbx_host::clearFaults();
}

// A function or step of another plug-in registered before the file plug-in loads, so that the
// host refuses the file plug-in's registration of the same name.
struct ConflictingName {
  tbx_host::RegistryEntry::Kind kind;
  std::string name;
};

class LinkedVarnelPlugin {
public:
  explicit LinkedVarnelPlugin(int16_t extensionVersion = 57, uint8_t appType = 1,
                              std::vector<ConflictingName> conflicts = {}, uint64_t sessionId = 1) {
    resetVarnelState();
    varnel::replaceSystemLogWriter(captureSystemLogLine);
    tbx_host::HostSettings settings;
    settings.extensionVersion = extensionVersion;
    settings.productCode = appType;
    settings.sessionId = sessionId;
    harness_ = std::make_unique<tbx_host::PluginTestHarness>(settings);
    int16_t id = 1;
    for (const ConflictingName &conflict : conflicts) {
      tbx_host::RegistryEntry entry;
      entry.kind = conflict.kind;
      entry.pluginId = 0x54455354; // "TEST"
      entry.id = id++;
      entry.name = conflict.name;
      harness_->host().registry().add(entry);
    }
    plugin_ = &harness_->linkPlugin("VarnelFile", varnel::pluginEntry);
  }
  ~LinkedVarnelPlugin() {
    harness_.reset();
    varnel::replaceSystemLogWriter(nullptr);
    tbx_host::clearFaults();
  }
  LinkedVarnelPlugin(const LinkedVarnelPlugin &) = delete;
  LinkedVarnelPlugin &operator=(const LinkedVarnelPlugin &) = delete;

  tbx_host::PluginTestHarness &harness() { return *harness_; }
  tbx_host::PluginHost &host() { return harness_->host(); }
  tbx_host::LoadedPlugin &plugin() { return *plugin_; }
  ScratchEnvironment &scratch() { return scratch_; }

  // Sends the shutdown message now (the host then no longer counts the plug-in as active).
  void shutdown() {
    TbExternCallBlock block{};
    block.extensionVersion = plugin_->callBlock.extensionVersion;
    block.message = externMsgShutdown;
    host().sendMessage(*plugin_, block);
    plugin_->active = false;
  }

  // A calculation's answer as text ("" with the host's error).
  std::string text(const std::string &calculation) {
    return harness_->evaluate(calculation).value.asText();
  }
  std::string call(const std::string &name, const std::vector<std::string> &parameters) {
    std::vector<tbx_host::CalculationValue> values;
    for (const std::string &parameter : parameters)
      values.push_back(tbx_host::CalculationValue::text(parameter));
    return harness_->callFunction(name, values).value.asText();
  }
  std::vector<const tbx_host::RegistryEntry *> registrations(tbx_host::RegistryEntry::Kind kind) {
    std::vector<const tbx_host::RegistryEntry *> found;
    for (const auto &entry : host().registry().registrations()) {
      if (entry.kind == kind && entry.pluginId == pluginId())
        found.push_back(&entry);
    }
    return found;
  }
  static uint32_t pluginId() { return 0x4B783471; } // "Kx4q"

private:
  ScratchEnvironment scratch_{"UTC"};
  std::unique_ptr<tbx_host::PluginTestHarness> harness_;
  tbx_host::LoadedPlugin *plugin_ = nullptr;
};

} // namespace tbx_test
