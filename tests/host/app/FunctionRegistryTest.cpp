// The registry's rules for names: one registration per name, except a plug-in's second
// registration of a function name for parameter counts the first does not take.
#include "host/app/FunctionRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::vector<std::string> namesInOrder(const FunctionRegistry &registry) {
  std::vector<std::string> names;
  for (const RegistryEntry &entry : registry.registrations())
    names.push_back(entry.name);
  return names;
}

TEST(FunctionRegistry, RemovalsFromAnyPlaceLeaveTheRestInRegistrationOrder) {
  FunctionRegistry registry;
  for (int16_t id = 0; id < 5; ++id)
    ASSERT_EQ(registry.add(function(1, id, "Plug_" + std::to_string(id), 0, 0)),
              tbx_host::kHostNoError);
  RegistryEntry step;
  step.kind = RegistryEntry::Kind::ScriptStep;
  step.pluginId = 1;
  step.id = 0;
  step.name = "Plug_Step";
  ASSERT_EQ(registry.add(step), tbx_host::kHostNoError);

  const auto kFunction = RegistryEntry::Kind::Function;
  EXPECT_EQ(registry.remove(kFunction, 1, 0), tbx_host::kHostNoError);
  EXPECT_EQ(registry.remove(kFunction, 1, 2), tbx_host::kHostNoError);
  EXPECT_EQ(registry.remove(kFunction, 1, 4), tbx_host::kHostNoError);
  EXPECT_EQ(registry.remove(kFunction, 1, 4), tbx_host::kHostErrorFunctionMissing);
  EXPECT_EQ(registry.remove(kFunction, 2, 1), tbx_host::kHostErrorFunctionMissing);
  EXPECT_EQ(namesInOrder(registry), (std::vector<std::string>{"Plug_1", "Plug_3", "Plug_Step"}));
  EXPECT_EQ(registry.find(kFunction, "plug_0"), nullptr);
  EXPECT_EQ(registry.add(function(2, 0, "PLUG_0", 0, 0)), tbx_host::kHostNoError);
  EXPECT_EQ(registry.find(RegistryEntry::Kind::ScriptStep, "plug_step")->id, 0);
}

TEST(FunctionRegistry, NamesMatchWithoutRegardToCaseButNotToLength) {
  FunctionRegistry registry;
  ASSERT_EQ(registry.add(function(1, 0, "Plug_Do", 0, 0)), tbx_host::kHostNoError);
  const auto kFunction = RegistryEntry::Kind::Function;
  EXPECT_NE(registry.find(kFunction, "PLUG_DO"), nullptr);
  EXPECT_EQ(registry.find(kFunction, "Plug_D"), nullptr);
  EXPECT_EQ(registry.find(kFunction, "Plug_DoIt"), nullptr);
  EXPECT_EQ(registry.add(function(2, 0, "plug_do", 0, 0)), tbx_host::kHostErrorAlreadyRegistered);
  EXPECT_EQ(registry.add(function(2, 0, "Plug_DoIt", 0, 0)), tbx_host::kHostNoError);
}

// Functions and script steps are apart: one name may be both, each found and removed as its own
// kind, the other kind's entry standing.
TEST(FunctionRegistry, AFunctionAndAStepMayShareANameAndAnId) {
  FunctionRegistry registry;
  RegistryEntry step;
  step.kind = RegistryEntry::Kind::ScriptStep;
  step.pluginId = 1;
  step.id = 7;
  step.name = "Plug Do";
  ASSERT_EQ(registry.add(function(1, 7, "Plug Do", 0, 0)), tbx_host::kHostNoError);
  ASSERT_EQ(registry.add(step), tbx_host::kHostNoError);
  EXPECT_EQ(registry.add(step), tbx_host::kHostErrorAlreadyRegistered);
  const auto kFunction = RegistryEntry::Kind::Function;
  const auto kStep = RegistryEntry::Kind::ScriptStep;
  EXPECT_EQ(registry.find(kStep, "PLUG DO")->kind, kStep);
  EXPECT_EQ(registry.find(kFunction, "plug do", 0)->kind, kFunction);
  EXPECT_EQ(registry.remove(kFunction, 1, 7), tbx_host::kHostNoError);
  EXPECT_EQ(registry.find(kFunction, "Plug Do"), nullptr);
  EXPECT_NE(registry.find(kStep, "Plug Do"), nullptr);
  EXPECT_EQ(registry.remove(kFunction, 1, 7), tbx_host::kHostErrorFunctionMissing);
  EXPECT_EQ(registry.remove(kStep, 1, 7), tbx_host::kHostNoError);
  EXPECT_TRUE(registry.registrations().empty());
}

} // namespace
