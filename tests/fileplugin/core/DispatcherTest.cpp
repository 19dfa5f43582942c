// Routing by id: every id of the routing table reaches its implementation or, where none is
// installed, answers "not available"; unknown ids leave the result alone.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/ParametersAndResults.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using tbx_test::LinkedVarnelPlugin;

// Calls the dispatcher directly with empty text parameters and a result that says "untouched".
std::string dispatch(int16_t id, int parameterCount = 4) {
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr empty, result;
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale;
  empty->SetAsText(*text, *locale);
  for (int index = 0; index < parameterCount; ++index)
    parameters->PushBack(*empty);
  text->Assign("untouched", tbx::kEncodingUTF8);
  result->SetAsText(*text, *locale);
  EXPECT_EQ(varnel::dispatchExternalCall(id, *environment, *parameters, *result), 0);
  return tbx_test::utf8OfText(result->GetAsText());
}

// This program links only the core: the implementations of the other libraries are not
// installed here and their routes answer "not available".
TEST(Dispatcher, EveryRoutedIdReachesItsImplementationOrAnswersNotAvailable) {
  tbx_test::resetVarnelState();
  int routed = 0;
  for (const varnel::Route &route : varnel::routes()) {
    for (int16_t id : route.ids) {
      SCOPED_TRACE(id);
      ++routed;
      if (route.implementation == nullptr) {
        EXPECT_EQ(dispatch(id), "$$-4221");
      } else if (id != 4295 && id != 7295) {
        const std::string answer = dispatch(id);
        EXPECT_NE(answer, "$$-4221");
        EXPECT_NE(answer, "untouched");
      }
    }
  }
  EXPECT_EQ(routed, 120);
}

TEST(Dispatcher, UnknownIdsAreLeftAloneAndTheAutoUpdateNumberIsFixed) {
  tbx_test::resetVarnelState();
  EXPECT_EQ(dispatch(4206), "untouched");
  EXPECT_EQ(dispatch(7201), "untouched");
  EXPECT_EQ(dispatch(9002, 0), "11000200");
  EXPECT_EQ(dispatch(4204, 0), "$$-50");
  EXPECT_EQ(dispatch(4205, 0), "$$-50");
}

TEST(Dispatcher, RoutingTableNamesEachImplementationOnce) {
  std::set<std::string> names;
  std::set<int16_t> ids;
  for (const varnel::Route &route : varnel::routes()) {
    EXPECT_TRUE(names.insert(route.implementationName).second) << route.implementationName;
    for (int16_t id : route.ids)
      EXPECT_TRUE(ids.insert(id).second) << id;
  }
  EXPECT_FALSE(varnel::installImplementation("noSuchImpl", nullptr));
}

TEST(Dispatcher, HostInterfaceFailuresInsideAnImplementationBecomeErrorResults) {
  for (const auto &[code, expected] :
       std::vector<std::pair<int32_t, std::string>>{{1, "$$-108"}, {2, "$$-50"}}) {
    LinkedVarnelPlugin plugin(57);
    plugin.harness().injectFault("Tb_ExprEnv_SessionID", 1, code);
    const auto outcome = plugin.harness().callFunction(
        "VnFile_Version", {tbx_host::CalculationValue::text("-getsessionid")});
    EXPECT_EQ(outcome.error, tbx_host::kHostNoError);
    EXPECT_EQ(outcome.value.asText(), expected);
  }
}

} // namespace
