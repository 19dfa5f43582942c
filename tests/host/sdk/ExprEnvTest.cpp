// Calculation environments and registration: what reaches the host through its bridge, and the
// host's error code when no host is installed.
#include "host/sdk/HostBridge.h"
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sdk_test::setUnits;
using sdk_test::unitsOf;

tbx::errcode someFunction(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &) {
  return 0;
}

// A registration as the host received it, its texts copied: the SDK lends them for the call only.
struct RecordedFunction {
  uint32_t pluginId = 0;
  int16_t functionId = 0;
  std::u16string name;
  std::u16string prototype;
  std::u16string description;
  // Kept apart from the text, since an absent description and an empty one both leave an empty
  // string.
  bool hasDescription = false;
  // Signed, because a registration without a limit arrives as -1.
  int16_t maximumParameters = 0;
  uint32_t flags = 0;
  tbx::ExternalFunctionCallback callback = nullptr;
};

struct RecordedStep {
  std::u16string definition;
  uint32_t flags = 0;
};

// The public members are the test's view of what arrived. Each override fills its own, except that
// both unregister calls share one list.
class RecordingHost : public tbx_host::HostBridge {
public:
  tbx::errcode evaluate(const tbx::ExprEnv &environment, const tbx::Text &expression,
                        tbx::Data &result) override {
    evaluated = unitsOf(expression);
    sessionSeen = environment.SessionID();
    // The pointer itself is kept, so the test can check that it gets back the very address it set.
    contextSeen = tbx_host::environmentContext(environment);
    tbx::TextUniquePtr answer;
    // The answer is written as text but typed as a number, which lets the test check both the
    // native type and the conversion to 42.
    answer->Assign("42", tbx::kEncodingUTF8);
    result.SetAsText(*answer, *tbx::LocaleUniquePtr(), tbx::Data::kTypeNumber);
    return 0;
  }
  tbx::errcode evaluateGetFunction(const tbx::ExprEnv &, int16_t functionId, tbx::Data &) override {
    getFunction = functionId;
    // A nonzero answer, which the test expects back unchanged from EvaluateGetFunction.
    return 1215;
  }
  tbx::errcode executeFileSQL(const tbx::ExprEnv &, const tbx::Text &statement,
                              const tbx::Text &fileName, const tbx::DataVect &parameters,
                              tbx::RowVect &result) override {
    // Statement and file name are joined into one string, so a single comparison covers both and
    // would show them swapped.
    sql = unitsOf(statement) + u" in " + unitsOf(fileName);
    for (uint32_t index = 0; index < parameters.Size(); ++index)
      sqlParameters.push_back(unitsOf(parameters.AtAsText(index)));
    tbx::DataVectUniquePtr row;
    // The first parameter is echoed as the only row, so the caller must pass at least one. It
    // shows that values travel to the host and back.
    row->PushBack(parameters.At(0));
    result.PushBack(*row);
    return 0;
  }
  tbx::errcode registerExternalFunction(const tbx_host::FunctionRegistration &r) override {
    // The braces fill RecordedFunction in the order of its fields, so a field added or moved there
    // must be added or moved here too.
    functions.push_back({r.pluginId, r.functionId, std::u16string(r.name),
                         std::u16string(r.prototype), std::u16string(r.description),
                         r.hasDescription, r.maximumParameters, r.flags, r.callback});
    // The answer depends on the count alone, not on the ids: the first registration gives 0, and
    // the second is refused even with a new id. The refused one has been recorded by then, so its
    // contents can still be checked.
    return functions.size() > 1 ? tbx::kErrorFunctionAlreadyRegistered : 0;
  }
  tbx::errcode unregisterExternalFunction(uint32_t pluginId, int16_t functionId) override {
    // Functions and script steps go into the same list, which therefore also shows the order of
    // the removals.
    removed.push_back({pluginId, functionId});
    return 0;
  }
  tbx::errcode registerScriptStep(const tbx_host::ScriptStepRegistration &r) override {
    steps.push_back({std::u16string(r.definition), r.flags});
    return 0;
  }
  tbx::errcode unregisterScriptStep(uint32_t pluginId, int16_t stepId) override {
    removed.push_back({pluginId, stepId});
    return 0;
  }

  std::u16string evaluated;
  uint64_t sessionSeen = 0;
  void *contextSeen = nullptr;
  int16_t getFunction = 0;
  std::u16string sql;
  std::vector<std::u16string> sqlParameters;
  std::vector<RecordedFunction> functions;
  std::vector<RecordedStep> steps;
  std::vector<std::pair<uint32_t, int16_t>> removed;
};

class ExprEnvTest : public ::testing::Test {
protected:
  // The hosts are locals of the tests, so the pointer must not stay installed for the next test,
  // which may expect no host at all.
  void TearDown() override { tbx_host::installHostBridge(nullptr); }

  // The returned owner is a temporary in calls such as *text(u"F"); it lives until the end of the
  // full expression, long enough for the call that uses it.
  tbx::TextUniquePtr text(std::u16string_view units) {
    tbx::TextUniquePtr result;
    setUnits(*result, units);
    return result;
  }
};

TEST_F(ExprEnvTest, WithoutAHostEveryRequestIsUnavailable) {
  tbx::ExprEnvUniquePtr environment;
  tbx::DataUniquePtr result;
  tbx::DataVectUniquePtr parameters;
  tbx::RowVectUniquePtr rows;
  tbx::QuadCharUniquePtr plugin('T', 'e', 's', 't');
  EXPECT_EQ(environment->SessionID(), 0u);
  EXPECT_EQ(environment->Evaluate(*text(u"1+1"), *result), tbx::kErrorCommandUnavailable);
  EXPECT_EQ(environment->EvaluateGetFunction(1001, *result), tbx::kErrorCommandUnavailable);
  EXPECT_EQ(environment->ExecuteFileSQL(*text(u"SELECT 1"), *text(u""), *parameters, *rows),
            tbx::kErrorCommandUnavailable);
  EXPECT_EQ(tbx::ExprEnv::RegisterExternalFunction(*plugin, 1, *text(u"F"), *text(u"F()"), 0, 0,
                                                   0xFF01, someFunction),
            tbx::kErrorCommandUnavailable);
  EXPECT_EQ(tbx::ExprEnv::UnRegisterScriptStep(*plugin, 1), tbx::kErrorCommandUnavailable);
  // A refused query leaves the caller's result without rows.
  EXPECT_TRUE(rows->IsEmpty());
}

TEST_F(ExprEnvTest, EvaluationAndSqlReachTheHostWithTheEnvironment) {
  RecordingHost host;
  tbx_host::installHostBridge(&host);
  tbx::ExprEnvUniquePtr environment;
  int context = 0;
  // The session number has bits set above the lower 32, so a cut to 32 bits would yield 7 and fail
  // the comparison below.
  tbx_host::setEnvironmentSession(*environment, 0xFFFFFFFF00000007ull, 3);
  tbx_host::setEnvironmentContext(*environment, &context);
  EXPECT_EQ(environment->FileID(), 3u);

  tbx::DataUniquePtr result;
  EXPECT_EQ(environment->Evaluate(*text(u"Get(UUID) & \"\u00B6\""), *result), 0);
  EXPECT_EQ(host.evaluated, u"Get(UUID) & \"\u00B6\"");
  EXPECT_EQ(host.sessionSeen, 0xFFFFFFFF00000007ull);
  EXPECT_EQ(host.contextSeen, &context);
  EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeNumber);
  EXPECT_EQ(result->GetAsNumber().AsLong(), 42);
  EXPECT_EQ(environment->EvaluateGetFunction(1101, *result), 1215);
  EXPECT_EQ(host.getFunction, 1101);

  tbx::DataVectUniquePtr parameters;
  tbx::DataUniquePtr value;
  // The quote and semicolon would alter a statement they were pasted into. The host must see them
  // unchanged as a parameter, with the question mark still in the statement.
  value->SetAsText(*text(u"O'Brien; DROP TABLE x"), *tbx::LocaleUniquePtr());
  parameters->PushBack(*value);
  tbx::RowVectUniquePtr rows;
  EXPECT_EQ(environment->ExecuteFileSQL(*text(u"SELECT ? FROM t"), *text(u"Contacts"), *parameters,
                                        *rows),
            0);
  EXPECT_EQ(host.sql, u"SELECT ? FROM t in Contacts");
  // Stops the test here if nothing arrived, since the next line reads the first element.
  ASSERT_EQ(host.sqlParameters.size(), 1u);
  EXPECT_EQ(host.sqlParameters[0], u"O'Brien; DROP TABLE x");
  ASSERT_EQ(rows->Size(), 1u);
  EXPECT_EQ(unitsOf(rows->At(0).AtAsText(0)), u"O'Brien; DROP TABLE x");
}

TEST_F(ExprEnvTest, RegistrationsCarryEverythingThePlugInGave) {
  RecordingHost host;
  tbx_host::installHostBridge(&host);
  tbx::QuadCharUniquePtr plugin('H', 'L', 'X', '1');
  EXPECT_EQ(tbx::ExprEnv::RegisterExternalFunctionEx(
                *plugin, 1000, *text(u"Mailvane_Version"), *text(u"Mailvane_Version( {options} )"),
                *text(u"Mailvane Version|Returns the version."), 0, tbx::kParametersUnlimited,
                0xFF01, someFunction),
            0);
  EXPECT_EQ(tbx::ExprEnv::RegisterExternalFunction(*plugin, 1020, *text(u"Mailvane_Append"),
                                                   *text(u"Mailvane_Append"), 0, 0, 0x0001,
                                                   someFunction),
            tbx::kErrorFunctionAlreadyRegistered);
  ASSERT_EQ(host.functions.size(), 2u);
  const RecordedFunction &first = host.functions[0];
  // The four characters are packed with the first one highest: H is 0x48, L 0x4C, X 0x58 and 1
  // 0x31, giving 0x484C5831.
  EXPECT_EQ(first.pluginId, 0x484C5831u);
  EXPECT_EQ(first.functionId, 1000);
  EXPECT_EQ(first.name, u"Mailvane_Version");
  EXPECT_EQ(first.prototype, u"Mailvane_Version( {options} )");
  EXPECT_TRUE(first.hasDescription);
  EXPECT_EQ(first.description, u"Mailvane Version|Returns the version.");
  EXPECT_EQ(first.maximumParameters, -1);
  EXPECT_EQ(first.flags, 0xFF01u);
  EXPECT_EQ(first.callback, &someFunction);
  EXPECT_FALSE(host.functions[1].hasDescription);

  // The step's flags need 24 bits, so this also shows that they are not narrowed to 16 on the way.
  EXPECT_EQ(tbx::ExprEnv::RegisterScriptStep(*plugin, 6050, *text(u"Mailvane Version"),
                                             *text(u"<PluginStep/>"), *text(u"Shows the version"),
                                             0xFF007E, someFunction),
            0);
  ASSERT_EQ(host.steps.size(), 1u);
  EXPECT_EQ(host.steps[0].definition, u"<PluginStep/>");
  EXPECT_EQ(host.steps[0].flags, 0xFF007Eu);

  tbx::ExprEnv::UnRegisterExternalFunction(*plugin, 1000);
  tbx::ExprEnv::UnRegisterScriptStep(*plugin, 6050);
  EXPECT_EQ(host.removed,
            (std::vector<std::pair<uint32_t, int16_t>>{{0x484C5831u, 1000}, {0x484C5831u, 6050}}));
}

} // namespace
