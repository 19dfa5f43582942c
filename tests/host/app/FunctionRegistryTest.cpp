// The registry's rules for names: one registration per name, except a plug-in's second
// registration of a function name for parameter counts the first does not take.
#include "host/app/FunctionRegistry.h"

#include <gtest/gtest.h>

namespace {

using tbx_host::FunctionRegistry;
using tbx_host::RegistryEntry;

RegistryEntry function(uint32_t pluginId, int16_t id, const std::string &name, int16_t minimum,
                       int16_t maximum) {
  RegistryEntry entry;
  entry.kind = RegistryEntry::Kind::Function;
  entry.pluginId = pluginId;
  entry.id = id;
  entry.name = name;
  entry.minimumParameters = minimum;
  entry.maximumParameters = maximum;
  return entry;
}

TEST(FunctionRegistry, APluginMayRegisterANameAgainForOtherParameterCounts) {
  FunctionRegistry registry;
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Version", 0, 0)), tbx_host::kHostNoError);
  EXPECT_EQ(registry.add(function(1, 1, "Plug_Version", 1, 1)), tbx_host::kHostNoError);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_version", 0)->id, 0);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_version", 1)->id, 1);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "plug_version", 3)->id, 0);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::Function, "Plug_Version")->id, 0);
}

TEST(FunctionRegistry, OverlappingCountsOrAnotherPluginAreRefused) {
  FunctionRegistry registry;
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Do", 1, 3)), tbx_host::kHostNoError);
  EXPECT_EQ(registry.add(function(1, 1, "Plug_Do", 3, 4)), tbx_host::kHostErrorAlreadyRegistered);
  EXPECT_EQ(registry.add(function(1, 2, "Plug_Do", 0, -1)), tbx_host::kHostErrorAlreadyRegistered);
  EXPECT_EQ(registry.add(function(2, 0, "Plug_Do", 0, 0)), tbx_host::kHostErrorAlreadyRegistered);
  EXPECT_EQ(registry.add(function(1, 0, "Plug_Other", 0, 0)),
            tbx_host::kHostErrorAlreadyRegistered);
}

} // namespace
