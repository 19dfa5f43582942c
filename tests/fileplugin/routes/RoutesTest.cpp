// The plug-in's routing table: every function the plug-in registers and every script step has
// exactly one route, to an implementation, and nothing else is routed.
#include "fileplugin/Routes.h"
#include "fileplugin/core/FunctionTable.h"
#include "fileplugin/core/ScriptSteps.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Routes, EveryFunctionAndStepIsRoutedOnceToAnImplementation) {
  const varnel::PluginWiring wiring = varnel::filePluginWiring();
  std::set<int16_t> routed;
  std::set<varnel::Implementation> implementations;
  for (const varnel::Route &route : wiring.routes) {
    EXPECT_NE(route.implementation, nullptr);
    EXPECT_TRUE(implementations.insert(route.implementation).second);
    for (int16_t id : route.ids)
      EXPECT_TRUE(routed.insert(id).second) << id;
  }
  EXPECT_EQ(routed.size(), 120u);

  // The automatic-update number is answered by the dispatcher itself.
  std::set<int16_t> registered;
  for (const varnel::FunctionRow &row : varnel::functionRows()) {
    if (row.hostId != 9002)
      registered.insert(row.hostId);
  }
  for (const varnel::ScriptStep &step : varnel::scriptSteps())
    registered.insert(step.id);
  EXPECT_EQ(routed, registered);
}

} // namespace
