// The parameter converter that can also describe containers in an array, through the container
// service the plug-in installs.
#include "mailplugin/core/PluginParameterEx.h"

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/PluginServices.h"

namespace {

constexpr int32_t kNativeContainer = 6;

} // namespace

PluginParameterEx::PluginParameterEx(bool extractContainers)
    : extractContainers_(extractContainers) {}

PluginParameterEx::~PluginParameterEx() = default;

void PluginParameterEx::setExtractContainers(bool extractContainers) {
  extractContainers_ = extractContainers;
}

bool PluginParameterEx::extractContainers() const {
  return extractContainers_;
}

void PluginParameterEx::extract(const tbx::Data &data, HLXVariable *variable) {
  if (variable == nullptr)
    return;
  variable->clear(true);
  // Checked here as well as in the base, because the native type is asked for again after the base
  // conversion.
  if (!data.IsValid())
    return;
  // The base runs first, so a container already has its text value when extraction is off or no
  // service is installed. With both present, the service then replaces that text in the same
  // variable.
  PluginParameter::extract(data, variable);
  if (!extractContainers_ || data.GetNativeType() != kNativeContainer || data.IsEmpty())
    return;
  if (const auto describe = pluginServices().describeContainer)
    describe(data, variable);
}
