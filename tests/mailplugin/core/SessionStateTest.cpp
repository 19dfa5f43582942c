// Session records found per host session (or per thread on older hosts), freed clean at the
// session's end, and the results the call frame writes back.
#include "mailplugin/core/FunctionFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// A kept connection that records being closed.
class RecordingConnection : public SessionConnectionHandle {
public:
  // The flag is borrowed, not owned: the bool must outlive the connection, because the destructor
  // writes through this pointer.
  explicit RecordingConnection(bool *closed) : closed_(closed) {}
  // Destruction is the only event recorded, so a true flag proves that the owning unique_ptr
  // really let go of the object.
  ~RecordingConnection() override { *closed_ = true; }

private:
  bool *closed_;
};

// Moves the host to the given session, takes the environment of that moment and asks for the
// matching record. The checks are EXPECT and not ASSERT because ASSERT can only be used in
// functions that return void.
PluginVariablesHandle recordOfSession(tbx_test::LinkedMailPlugin &linked, uint64_t sessionId) {
  // This setting must come before the lookup, as it is what tells the sessions apart. It also
  // stays in force after the return, until the next call changes it.
  linked.harness().host().settings().sessionId = sessionId;
  tbx::ExprEnvUniquePtr environment;
  EXPECT_EQ(gTBX_ExternCallPtr->currentEnvironment(environment.get()), 0);
  PluginVariablesHandle record;
  EXPECT_TRUE(pluginVariablesForSession(environment.get(), &record, true, 1000).empty());
  return record;
}

TEST(SessionStateTest, SessionsKeepTheirOwnRecordsAndReuseStartsClean) {
  tbx_test::LinkedMailPlugin linked(60);
  PluginVariablesHandle first = recordOfSession(linked, 1);
  PluginVariablesHandle second = recordOfSession(linked, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Coming back to session 1 after session 2 must find the first record again and not create a
  // third.
  EXPECT_EQ(recordOfSession(linked, 1), first);

  // Each field set from here on is checked again after the reuse, and each gets a value other than
  // its cleared one (port 587 against -1, for example), so a field forgotten in the clearing shows
  // up.
  first->host = u("smtp.example.invalid");
  first->username = u("alice");
  first->password = u("secret");
  first->port = 587;
  first->useDefaultAuthentication = false;
  first->transcript.push_back(u("250 OK"));
  bool connectionClosed = false;
  first->connection = std::make_unique<RecordingConnection>(&connectionClosed);
  first->curlHost = "smtp.example.invalid";
  second->host = u("other.invalid");

  linked.harness().host().sendSessionShutdown(1);
  PluginVariablesHandle reused = recordOfSession(linked, 3);
  // The new session 3 receives the very record that session 1 gave back. A handle kept beyond its
  // session's end would therefore point at another session's data.
  EXPECT_EQ(reused, first);
  EXPECT_TRUE(reused->host.empty());
  EXPECT_TRUE(reused->username.empty());
  EXPECT_TRUE(reused->password.empty());
  EXPECT_EQ(reused->port, -1);
  EXPECT_TRUE(reused->useDefaultAuthentication);
  EXPECT_TRUE(reused->transcript.empty());
  // The flag is read only after both the shut-down and the reuse, so this shows that the
  // connection was closed by then, not which of the two closed it.
  EXPECT_TRUE(connectionClosed);
  EXPECT_EQ(reused->connection, nullptr);
  EXPECT_TRUE(reused->curlHost.empty());
  // The other session is untouched; an unknown session id changes nothing.
  linked.harness().host().sendSessionShutdown(99);
  EXPECT_EQ(utf8(recordOfSession(linked, 2)->host), "other.invalid");
}

TEST(SessionStateTest, ThreadsOnOlderHosts) {
  // On extension version 55 the records go by thread. The same environment object is passed in
  // every lookup below, which leaves the calling thread as the only difference.
  tbx_test::LinkedMailPlugin linked(55);
  tbx::ExprEnvUniquePtr environment;
  ASSERT_EQ(gTBX_ExternCallPtr->currentEnvironment(environment.get()), 0);
  PluginVariablesHandle mine;
  ASSERT_TRUE(pluginVariablesForSession(environment.get(), &mine, true, 1000).empty());

  PluginVariablesHandle theirs;
  // The thread is joined at once, so it has ended before the next one asks, and the locals
  // captured by reference stay valid while it runs.
  std::thread([&] {
    EXPECT_TRUE(pluginVariablesForSession(environment.get(), &theirs, true, 1000).empty());
    theirs->password = u("secret");
  }).join();
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);

  PluginVariablesHandle next;
  // The starting text differs from the expected empty one, so the check below cannot pass unless
  // the thread really read the record.
  std::string password = "unset";
  std::thread([&] {
    EXPECT_TRUE(pluginVariablesForSession(environment.get(), &next, true, 1000).empty());
    password = utf8(next->password);
  }).join();
  EXPECT_EQ(next, theirs); // the ended thread's record, cleared
  EXPECT_EQ(password, "");
  PluginVariablesHandle again;
  // The two ended threads must not have cost the main thread its own record.
  ASSERT_TRUE(pluginVariablesForSession(environment.get(), &again, true, 1000).empty());
  EXPECT_EQ(again, mine);
}

// The number the frame writes for an integer result on a host of that extension version.
int64_t writtenInteger(int16_t extensionVersion, int64_t integer) {
  // The result depends on the host's version, so a plug-in linked to a host of that version has to
  // exist while functionEnd runs.
  tbx_test::LinkedMailPlugin linked(extensionVersion);
  HLXVariable value;
  value.setType(varTypeInteger);
  value._setIntegerValue(integer);
  tbx::DataUniquePtr result;
  tbx::DataVectUniquePtr parameters;
  functionEnd(value, *result, *parameters);
  EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeNumber);
  return result->GetAsNumber().AsLong64();
}

TEST(SessionStateTest, IntegerResultsByHostVersion) {
  // 4294967296 is 2 to the power of 32, so its low 32 bits are all zero: version 58 writes 0,
  // while 59 writes the full 64-bit value. The 7 fits either way.
  EXPECT_EQ(writtenInteger(58, 4294967296LL), 0);
  EXPECT_EQ(writtenInteger(58, 7), 7);
  EXPECT_EQ(writtenInteger(59, 4294967296LL), 4294967296LL);
}

// Runs a value through functionEnd and returns the text then found in the result, with its type in
// nativeType. The result starts out holding "kept", so a frame that writes nothing can be told
// from one that writes an empty text.
std::string writtenText(const HLXVariable &value, int32_t *nativeType) {
  tbx::DataUniquePtr result;
  tbx::TextUniquePtr kept;
  const std::u16string keep = u"kept";
  kept->AssignUnicodeWithLength(keep.data(), static_cast<uint32_t>(keep.size()));
  tbx::LocaleUniquePtr locale;
  result->SetAsText(*kept, *locale, tbx::Data::kTypeText);
  tbx::DataVectUniquePtr parameters;
  functionEnd(value, *result, *parameters);
  *nativeType = result->GetNativeType();
  const tbx::Text &text = result->GetAsText();
  // The buffer is sized in UTF-16 units and filled by length, so no terminator is needed.
  std::u16string units(text.GetSize(), u'\0');
  text.GetUnicode(units.data(), 0, text.GetSize());
  return utf8(ucstring(units.begin(), units.end()));
}

TEST(SessionStateTest, ResultTypes) {
  tbx_test::LinkedMailPlugin linked(60);
  int32_t nativeType = 0;
  HLXVariable value;
  value.setType(varTypeString);
  EXPECT_EQ(writtenText(value, &nativeType), "kept"); // an empty text writes nothing

  // Only the type matters here: even with no digits set, a float string replaces the text with a
  // number.
  value.setType(varTypeFloatString);
  writtenText(value, &nativeType);
  EXPECT_EQ(nativeType, tbx::Data::kTypeNumber);

  // A cleared value has no type, which the frame reports as a missing result; the pointer type
  // below is treated the same way, as it has no form the host could show.
  value.clear(false);
  EXPECT_EQ(writtenText(value, &nativeType), "ERROR: Plugin Function did not set a result.");
  value.setType(varTypePointer);
  EXPECT_EQ(writtenText(value, &nativeType), "ERROR: Plugin Function did not set a result.");

  value.clear(false);
  value.setType(varTypeList);
  value.mutableListValue().push_back(u("a"));
  value.mutableListValue().push_back(u("b"));
  // List items are joined with a carriage return, with none after the last.
  EXPECT_EQ(writtenText(value, &nativeType), "a\rb");
  EXPECT_EQ(nativeType, tbx::Data::kTypeText);

  HLXDateTimeComponents moment;
  // The parts all differ and include a leap day, so swapped or shifted fields would show. The 250
  // milliseconds must come back as 250000 microseconds.
  moment.year = 2024;
  moment.month = 2;
  moment.day = 29;
  moment.hour = 8;
  moment.minute = 5;
  moment.second = 9;
  moment.millisecond = 250;
  for (const HLXVariableType type : {varTypeDate, varTypeTime, varTypeTimestamp}) {
    // A fresh variable and a fresh result for each type keep one round's type from hiding a
    // missing write in the next.
    HLXVariable dated;
    dated.setType(type);
    dated.mutableTimestampValue().encodeDateTime(moment);
    tbx::DataUniquePtr result;
    tbx::DataVectUniquePtr parameters;
    functionEnd(dated, *result, *parameters);
    // The pointer refers into result, so it must not be used beyond this round of the loop.
    const tbx::DateTime *written = nullptr;
    if (type == varTypeDate) {
      EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeDate);
      written = &result->GetAsDate();
      EXPECT_EQ(written->GetDay(), 29);
      EXPECT_EQ(written->GetMonth(), 2);
    } else if (type == varTypeTime) {
      EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeTime);
      written = &result->GetAsTime();
      EXPECT_EQ(written->GetHour(), 8);
      EXPECT_EQ(written->GetUSec(), 250000);
    } else {
      EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeTimeStamp);
      written = &result->GetAsTimeStamp();
      EXPECT_EQ(written->GetYear(), 2024);
      EXPECT_EQ(written->GetSec(), 9);
      EXPECT_EQ(written->GetUSec(), 250000);
    }
  }
}

} // namespace
