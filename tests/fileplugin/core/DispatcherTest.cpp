// Routing by id: every id of the installed routes reaches its implementation; unknown ids leave the
// result alone.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginWiring.h"

#include <gtest/gtest.h>

namespace {

using tbx_test::LinkedVarnelPlugin;

// Calls the dispatcher directly with empty text parameters and a result that says "untouched".
std::string dispatch(int16_t id, int parameterCount = 4) {
  // The objects are made afresh for each call, so no result carries over to the next one.
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr empty, result;
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale;
  // The parameter is set while the text is still empty; the same text object is given "untouched"
  // afterwards for the result.
  empty->SetAsText(*text, *locale);
  for (int index = 0; index < parameterCount; ++index)
    parameters->PushBack(*empty);
  text->Assign("untouched", tbx::kEncodingUTF8);
  result->SetAsText(*text, *locale);
  // The status must be 0 for unknown ids too. Errors travel to the caller as text in the result,
  // such as "$$-50".
  EXPECT_EQ(varnel::dispatchExternalCall(id, *environment, *parameters, *result), 0);
  return tbx_test::utf8OfText(result->GetAsText());
}

// Every routed id finds its own route, and the core's implementations answer even without
// parameters.
TEST(Dispatcher, EveryRoutedIdReachesItsImplementation) {
  tbx_test::resetVarnelState();
  for (const varnel::Route &route : varnel::installedWiring().routes) {
    for (int16_t id : route.ids) {
      SCOPED_TRACE(id);
      // Comparing addresses also catches an id listed under two routes: the lookup returns one of
      // them, so the check fails for the other.
      EXPECT_EQ(varnel::findRoute(id), &route);
      EXPECT_NE(route.implementation, nullptr);
    }
  }
  // Any answer will do here, an error text included, as long as the implementation wrote something
  // over "untouched".
  for (int16_t id : {0, 1, 4203, 7203, 4204, 4205, 4294}) {
    SCOPED_TRACE(id);
    EXPECT_NE(dispatch(id), "untouched");
  }
}

TEST(Dispatcher, WithoutRoutesEveryCallIsLeftAlone) {
  tbx_test::resetVarnelState();
  // With the routes gone, 4203 has nowhere to go, yet 9002 still answers: the dispatcher handles
  // that id without a route. The reset at the end brings the routes back for the tests that
  // follow.
  varnel::installWiring({});
  EXPECT_EQ(dispatch(4203), "untouched");
  EXPECT_EQ(dispatch(9002, 0), "11000200");
  tbx_test::resetVarnelState();
}

TEST(Dispatcher, UnknownIdsAreLeftAloneAndTheAutoUpdateNumberIsFixed) {
  tbx_test::resetVarnelState();
  // Ids 4206 and 7201 have no route although their neighbours 4205 and 7203 answer, so routing
  // goes by listed ids and not by ranges.
  EXPECT_EQ(dispatch(4206), "untouched");
  EXPECT_EQ(dispatch(7201), "untouched");
  EXPECT_EQ(dispatch(9002, 0), "11000200");
  EXPECT_EQ(dispatch(4204, 0), "$$-50");
  EXPECT_EQ(dispatch(4205, 0), "$$-50");
}

TEST(Dispatcher, HostInterfaceFailuresInsideAnImplementationBecomeErrorResults) {
  for (const auto &[code, expected] :
       std::vector<std::pair<int32_t, std::string>>{{1, "$$-108"}, {2, "$$-50"}}) {
    // A new plug-in in each round keeps the fault injected for one code from reaching the next.
    LinkedVarnelPlugin plugin(57);
    plugin.harness().injectFault("Tb_ExprEnv_SessionID", 1, code);
    const auto outcome = plugin.harness().callFunction(
        "VnFile_Version", {tbx_host::CalculationValue::text("-getsessionid")});
    // The host sees a call that succeeded. The failure shows in the value alone: code 1 becomes
    // -108 and code 2 becomes -50, so nothing thrown inside the implementation gets out to the
    // host.
    EXPECT_EQ(outcome.error, tbx_host::kHostNoError);
    EXPECT_EQ(outcome.value.asText(), expected);
  }
}

} // namespace
