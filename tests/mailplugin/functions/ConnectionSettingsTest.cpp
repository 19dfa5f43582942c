// Mailvane_SetHost and Mailvane_SetAuthentication with their steps: answers and what the session
// keeps for its next connection.
#include "mailplugin/functions/Function_SetAuthentication.h"
#include "mailplugin/functions/Function_SetHost.h"

#include <gtest/gtest.h>

#include "tests/mailplugin/functions/EmailFunctionsHarness.h"
#include "tests/mailplugin/functions/FamilyTestDoubles.h"

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedEmailFunctions;

TEST(ConnectionSettingsTest, SetHostAnswersAndStores) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  // The rows share one session, so each must replace what the row before it stored: leaving out
  // the port after 587 brings back -1. A port of 0 is stored as -1 too, while -5 is kept as given;
  // the answer mentions a port only when it is above zero.
  const struct {
    const char *call;
    const char *answer;
    const char *stored;
  } cases[] = {
      {"Mailvane_SetHost(\"smtp.test\"; 587)", "Host set to: 'smtp.test'; Port set to: 587.",
       "host=smtp.test\rport=587\r"},
      {"Mailvane_SetHost(\"smtp.test\")", "Host set to: 'smtp.test'.", "host=smtp.test\rport=-1\r"},
      {"Mailvane_SetHost(\"smtp.test\"; 0)", "Host set to: 'smtp.test'.",
       "host=smtp.test\rport=-1\r"},
      {"Mailvane_SetHost(\"smtp.test\"; -5)", "Host set to: 'smtp.test'.",
       "host=smtp.test\rport=-5\r"},
      {"Mailvane_SetHost(\"  \tsmtp.test  \")", "Host set to: 'smtp.test'.",
       "host=smtp.test\rport=-1\r"},
      {"Mailvane_SetHost(\"\")", "Host Cleared.", "host=\rport=-1\r"},
      {"Mailvane_SetHost", "Host Cleared.", "host=\rport=-1\r"},
      {"Mailvane_SetHost(\"\"; 25)", "Host Cleared; Port set to: 25.", "host=\rport=25\r"},
      {"Mailvane_SetHost(\"smtp.test\"; 70000)", "Host set to: 'smtp.test'; Port set to: 70000.",
       "host=smtp.test\rport=70000\r"},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(linked.text(test.call), test.answer) << test.call;
    const std::string settings = linked.text("Test_Session");
    // rfind with position 0 is a prefix test: host and port must open the session text, and
    // whatever follows them is ignored.
    EXPECT_EQ(settings.rfind(test.stored, 0), 0u) << test.call << " stored " << settings;
  }
  // The step trims the host and words its answer just as the function does.
  const tbx_host::CalculationOutcome outcome = linked.step(
      "Mailvane Set Host", {CalculationValue::text(" step.test "), CalculationValue::number(465)});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Host set to: 'step.test'; Port set to: 465.");
}

// Goes through the spellings of both lists, then None, Default and refused types in the same
// session. The later checks depend on what the earlier calls stored.
TEST(ConnectionSettingsTest, SetAuthenticationTypesAndTLSTypes) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  const char *unknown = "ERROR: SetAuthentication: Unknown Authentication Type. Valid Types are "
                        "\"None\", \"Default\", \"Plain\", \"Login\", \"CRAM-MD5\", or \"Auto\".";
  // The stored text shows the password as hexadecimal bytes: "pw" is 70 77, so 7077 also proves
  // that the blanks around " pw " were trimmed. Types are stored as 1 Plain, 2 Login, 3 CRAM-MD5,
  // 4 Digest-MD5, 5 NTLM and 6 Auto.
  const struct {
    const char *type;
    // Stored as 0 for none, 1 for AfterConnect and 2 for BeforeConnect. "2" and "yes" act as a
    // plain yes and give AfterConnect. Text that is not recognised, such as "ssl please", is
    // repeated in capitals in the answer but stored as 0.
    const char *tls;
    const char *answer;
    const char *stored; // type, user and TLS type the session then holds
  } cases[] = {
      {"plain", "start tls", "Authentication set to: Plain; Username: me; TLSType: AfterConnect",
       "type=1\ruser=me\rpassword=7077\rtls=1"},
      {"LOGIN", "", "Authentication set to: Login; Username: me; TLSType: None",
       "type=2\ruser=me\rpassword=7077\rtls=0"},
      {"cram-md5", "STLS", "Authentication set to: CRAM-MD5; Username: me; TLSType: AfterConnect",
       "type=3\ruser=me\rpassword=7077\rtls=1"},
      {" CramMD5 ", "afterconnect",
       "Authentication set to: CRAM-MD5; Username: me; TLSType: AfterConnect",
       "type=3\ruser=me\rpassword=7077\rtls=1"},
      {"digest-md5", "after connect",
       "Authentication set to: Digest-MD5; Username: me; TLSType: AfterConnect",
       "type=4\ruser=me\rpassword=7077\rtls=1"},
      {"DigestMD5", "starttls",
       "Authentication set to: Digest-MD5; Username: me; TLSType: AfterConnect",
       "type=4\ruser=me\rpassword=7077\rtls=1"},
      {"ntlm", "beforeconnect", "Authentication set to: NTLM; Username: me; TLSType: BeforeConnect",
       "type=5\ruser=me\rpassword=7077\rtls=2"},
      {"auto", "before connect",
       "Authentication set to: Auto; Username: me; TLSType: BeforeConnect",
       "type=6\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "SecurePort", "Authentication set to: Login; Username: me; TLSType: BeforeConnect",
       "type=2\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "secure port", "Authentication set to: Login; Username: me; TLSType: BeforeConnect",
       "type=2\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "altport", "Authentication set to: Login; Username: me; TLSType: BeforeConnect",
       "type=2\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "alt port", "Authentication set to: Login; Username: me; TLSType: BeforeConnect",
       "type=2\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "AlternatePort",
       "Authentication set to: Login; Username: me; TLSType: BeforeConnect",
       "type=2\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "alternate port",
       "Authentication set to: Login; Username: me; TLSType: BeforeConnect",
       "type=2\ruser=me\rpassword=7077\rtls=2"},
      {"Login", "2", "Authentication set to: Login; Username: me; TLSType: AfterConnect",
       "type=2\ruser=me\rpassword=7077\rtls=1"},
      {"Login", "yes", "Authentication set to: Login; Username: me; TLSType: AfterConnect",
       "type=2\ruser=me\rpassword=7077\rtls=1"},
      {"Login", " none ", "Authentication set to: Login; Username: me; TLSType: None",
       "type=2\ruser=me\rpassword=7077\rtls=0"},
      {"Login", "ssl please", "Authentication set to: Login; Username: me; TLSType: SSL PLEASE",
       "type=2\ruser=me\rpassword=7077\rtls=0"},
      {"Login", "0", "Authentication set to: Login; Username: me; TLSType: 0",
       "type=2\ruser=me\rpassword=7077\rtls=0"},
  };
  for (const auto &test : cases) {
    // User and password are given with blanks around them in every row, so each one also checks
    // the trimming.
    const std::string call = std::string("Mailvane_SetAuthentication(\"") + test.type +
                             "\"; \" me \"; \" pw \"; \"" + test.tls + "\")";
    EXPECT_EQ(linked.text(call), test.answer) << call;
    const std::string settings = linked.text("Test_Session");
    // The match starts at preferences=0, so naming a type must also have turned off the use of the
    // preferences, and the fields must follow in exactly this order.
    EXPECT_NE(settings.find(std::string("preferences=0\r") + test.stored), std::string::npos)
        << call << " stored " << settings;
  }

  // "None" keeps the stored user and password but sets the TLS type.
  EXPECT_EQ(
      linked.text("Mailvane_SetAuthentication(\"none\"; \"other\"; \"x\"; \"BeforeConnect\")"),
      "Authentication Cleared; TLSType: BeforeConnect");
  // The new user "other" and password "x" are dropped: the session still holds me and 7077 from
  // the loop, with type 0 and the new TLS type 2.
  EXPECT_NE(
      linked.text("Test_Session").find("preferences=0\rtype=0\ruser=me\rpassword=7077\rtls=2"),
      std::string::npos);

  // A refused type changes nothing stored, but the session no longer uses the preferences.
  ASSERT_EQ(linked.text("Mailvane_SetAuthentication(\"Default\")"),
            "Authentication set to Default: None");
  EXPECT_NE(linked.text("Test_Session").find("preferences=1\rtype=7\r"), std::string::npos);
  // The hyphen may be left out but not replaced by a blank: CRAM-MD5 and CramMD5 are accepted
  // above, CRAM MD5 is refused. Type 7 and TLS type 2 are what the Default and None calls before
  // the loop left behind.
  for (const char *type : {"CRAM MD5", "XOAUTH2", "Digest MD5"}) {
    EXPECT_EQ(
        linked.text(std::string("Mailvane_SetAuthentication(\"") + type + "\"; \"u\"; \"p\")"),
        unknown)
        << type;
    EXPECT_NE(
        linked.text("Test_Session").find("preferences=0\rtype=7\ruser=me\rpassword=7077\rtls=2"),
        std::string::npos);
  }
}

TEST(ConnectionSettingsTest, DefaultReportsThePreferencesAsTheyStand) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  // Gives the session values of its own first, so that the last check can tell them from the
  // preferences.
  ASSERT_EQ(linked.text("Mailvane_SetAuthentication(\"Plain\"; \"own\"; \"secret\"; \"stls\")"),
            "Authentication set to: Plain; Username: own; TLSType: AfterConnect");
  linked.setPreference("Username", "prefuser");
  linked.setPreference("TLSType", "AfterConnect");
  // Only AuthType changes from row to row; user and TLS type come from the two preferences set
  // above. None leaves both out of the answer, while Digest-MD5 and NTLM leave the type name
  // empty.
  const struct {
    const char *authType;
    const char *answer;
  } cases[] = {
      {"None", "Authentication set to Default: None"},
      {"LOGIN", "Authentication set to Default: Login; Username: prefuser; TLSType: AfterConnect"},
      {"plain", "Authentication set to Default: Plain; Username: prefuser; TLSType: AfterConnect"},
      {"CRAMMD5",
       "Authentication set to Default: CRAM-MD5; Username: prefuser; TLSType: AfterConnect"},
      {"Auto", "Authentication set to Default: Auto; Username: prefuser; TLSType: AfterConnect"},
      {"NTLM", "Authentication set to Default: ; Username: prefuser; TLSType: AfterConnect"},
      {"DIGEST-MD5", "Authentication set to Default: ; Username: prefuser; TLSType: AfterConnect"},
  };
  for (const auto &test : cases) {
    linked.setPreference("AuthType", test.authType);
    // No argument, an empty one and " default " all mean Default. In the last form the user,
    // password and TLS type are ignored: they appear neither in the answer nor in the session.
    for (const char *call : {"Mailvane_SetAuthentication", "Mailvane_SetAuthentication(\"\")",
                             "Mailvane_SetAuthentication(\" default \"; \"x\"; \"y\"; \"2\")"})
      EXPECT_EQ(linked.text(call), test.answer) << call << " with " << test.authType;
  }
  // The session's own user, password and TLS type stay as they were.
  EXPECT_NE(linked.text("Test_Session")
                .find("preferences=1\rtype=7\ruser=own\rpassword=736563726574\rtls=1"),
            std::string::npos);
}

TEST(ConnectionSettingsTest, TheStepMapsItsListsAndAnswersZeroOnFailure) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  // Both lists are passed as numbers counted from 1, the way the step's choices arrive.
  const auto step = [&](double type, double tls) {
    return linked.step("Mailvane Set Authentication",
                       {CalculationValue::number(type), CalculationValue::text("su"),
                        CalculationValue::text("sp"), CalculationValue::number(tls)});
  };
  // The list position is not the stored type number: Auto is sixth here, ahead of Digest-MD5 and
  // NTLM, yet is stored as 6 after their 4 and 5. Positions outside a list, 0 and 99 for the type
  // or 0 and 7 for TLS, count as None.
  const struct {
    double type;
    double tls;
    const char *answer;
  } cases[] = {
      {1, 2, "Authentication Cleared; TLSType: AfterConnect"},
      {0, 0, "Authentication Cleared; TLSType: None"},
      {99, 3, "Authentication Cleared; TLSType: BeforeConnect"},
      {2, 1, "Authentication set to Default: None"},
      {3, 2, "Authentication set to: Plain; Username: su; TLSType: AfterConnect"},
      {4, 3, "Authentication set to: Login; Username: su; TLSType: BeforeConnect"},
      {5, 1, "Authentication set to: CRAM-MD5; Username: su; TLSType: None"},
      {6, 0, "Authentication set to: Auto; Username: su; TLSType: None"},
      {7, 7, "Authentication set to: Digest-MD5; Username: su; TLSType: None"},
      {8, 2, "Authentication set to: NTLM; Username: su; TLSType: AfterConnect"},
  };
  for (const auto &test : cases) {
    const tbx_host::CalculationOutcome outcome = step(test.type, test.tls);
    EXPECT_EQ(outcome.error, 0) << test.answer;
    EXPECT_EQ(outcome.value.asText(), test.answer);
  }
  // Missing parameters act like position 0 in both lists, so the answer equals that of the {0, 0}
  // row.
  const tbx_host::CalculationOutcome none = linked.step("Mailvane Set Authentication", {});
  EXPECT_EQ(none.error, 0);
  EXPECT_EQ(none.value.asText(), "Authentication Cleared; TLSType: None");
}

TEST(ConnectionSettingsTest, PasswordReachesTheTransportWholeAndNeverTheLog) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  // Debugging has to be on before the first call, or there would be no log to search.
  linked.debugOn();
  // Four characters but seven bytes in UTF-8, so a length counted in characters would cut the
  // password short and show up in the hexadecimal text below.
  const std::string password = "p\xC3\xBC\xE2\x82\xAC!"; // "pü€!"
  EXPECT_EQ(linked.text("Mailvane_SetAuthentication(\"Login\"; \"jos\xC3\xA9\"; \"" + password +
                        "\"; \"None\")"),
            "Authentication set to: Login; Username: jos\xC3\xA9; TLSType: None");
  const std::string settings = linked.text("Test_Session");
  // UTF-8 of "pü€!": 70 c3bc e282ac 21.
  EXPECT_NE(settings.find("user=jos\xC3\xA9\rpassword=70c3bce282ac21\r"), std::string::npos)
      << settings;
  // Sends the same password through the step, so the log search covers both ways in. Position 3 is
  // Plain.
  const tbx_host::CalculationOutcome outcome =
      linked.step("Mailvane Set Authentication",
                  {CalculationValue::number(3), CalculationValue::text("u"),
                   CalculationValue::text(password), CalculationValue::number(1)});
  EXPECT_EQ(outcome.value.asText(), "Authentication set to: Plain; Username: u; TLSType: None");

  const std::string log = linked.debugLog();
  // Proves that the calls left a trace in the log; without it the searches below would also pass
  // on an empty log.
  ASSERT_NE(log.find("setAuthenticationImp"), std::string::npos);
  EXPECT_EQ(log.find(password), std::string::npos);
  // Finds a password that was logged only in part, which the search for the whole text would miss.
  EXPECT_EQ(log.find("p\xC3\xBC"), std::string::npos);
  // Base64 turns three bytes into four characters: 70c3bc gives cMO8, e282ac gives 4oKs and the
  // last byte 21 gives IQ. The padding is left off so that a match does not depend on it, and the
  // shorter text covers the first six bytes alone.
  for (const char *base64 : {"cMO84oKsIQ", "cMO84oKs"})
    EXPECT_EQ(log.find(base64), std::string::npos) << base64;
}

} // namespace
