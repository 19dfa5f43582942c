// Routing by id: every id of the routing table reaches its implementation or answers "not
// available", unknown ids leave the result alone, and the README names what is not built.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/ParametersAndResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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

std::set<std::string> namesOfUnbuiltFunctions() {
  std::set<std::string> names;
  const auto notBuilt = varnel::implementationsNotYetBuilt();
  for (const varnel::Route &route : varnel::routes()) {
    if (std::find_if(notBuilt.begin(), notBuilt.end(), [&](const char *name) {
          return std::string(name) == route.implementationName;
        }) == notBuilt.end())
      continue;
    std::stringstream functions(route.functions);
    std::string name;
    while (std::getline(functions, name, ',')) {
      name.erase(0, name.find_first_not_of(' '));
      if (name.rfind("VnFile_", 0) == 0)
        names.insert(name);
    }
  }
  return names;
}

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
  // Every name on the not-yet-built list is a route's, and none of them is built into the core.
  for (const char *name : varnel::implementationsNotYetBuilt()) {
    bool found = false;
    for (const varnel::Route &route : varnel::routes()) {
      if (std::string(name) == route.implementationName) {
        found = true;
        EXPECT_EQ(route.implementation, nullptr) << name;
      }
    }
    EXPECT_TRUE(found) << name;
  }
}

TEST(Dispatcher, ReadmeNamesTheFunctionsThatAreNotBuilt) {
  std::ifstream readme(std::string(TBX_SOURCE_DIR) + "/README.md");
  std::stringstream contents;
  contents << readme.rdbuf();
  const std::string text = contents.str();
  const std::size_t start = text.find("- **VarnelFile**", text.find("## What it does not do"));
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = text.find("\n- **", start + 1);
  // The bullet with its line breaks as blanks.
  const std::string bullet =
      std::regex_replace(text.substr(start, end - start), std::regex("\\s+"), " ");
  // The names between "not built yet:" and the end of that sentence are those that answer "not
  // available"; later sentences of the bullet may name other functions.
  const std::size_t list = bullet.find("not built yet:");
  ASSERT_NE(list, std::string::npos);
  const std::size_t sentenceEnd = bullet.find("with every other step of these functions", list);
  ASSERT_NE(sentenceEnd, std::string::npos);
  const std::string paragraph = bullet.substr(list, sentenceEnd - list);
  std::set<std::string> listed;
  const std::regex name("VnFile_[A-Za-z]+");
  for (auto match = std::sregex_iterator(paragraph.begin(), paragraph.end(), name);
       match != std::sregex_iterator(); ++match)
    listed.insert(match->str());
  EXPECT_EQ(listed, namesOfUnbuiltFunctions());
  const auto notBuilt = varnel::implementationsNotYetBuilt();
  const bool stepBuilt = std::find_if(notBuilt.begin(), notBuilt.end(), [](const char *name) {
                           return std::string(name) == "stopDragAndDropImpl";
                         }) == notBuilt.end();
  EXPECT_EQ(paragraph.find("\"Stop DragAndDrop Handlers\"") != std::string::npos, !stepBuilt);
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
