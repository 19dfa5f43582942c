// Address verification by the own SMTP client: the choice among MX answers, and a check against a
// scripted peer in namespaces of the test's own whose resolver answers nothing, so the domain (a
// loopback address) is tried directly.
#include <gtest/gtest.h>

#include <sched.h>

#include <functional>

#include "LoopbackPeer.h"
#include "SMTPScript.h"
#include "mailplugin/transport/SMTPProtocol.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using namespace transport_test;

TEST(SMTPAddressVerification, TheBestMailExchangerIsTheLowestPreferenceBelow500) {
  const struct {
    const char *name;
    stringlist answers;
    std::string host;
  } cases[] = {
      {"lowest wins", {"mx1.test;10", "mx2.test;5", "mx3.test;7"}, "mx2.test"},
      {"first among equals", {"a.test;5", "b.test;5"}, "a.test"},
      {"blanks trimmed", {"  mx.test  ;  20  "}, "mx.test"},
      {"500 and above never", {"big.test;500", "bigger.test;65535"}, ""},
      {"499 still counts", {"edge.test;499", "big.test;500"}, "edge.test"},
      {"malformed answers skipped",
       {"", "   ", "no-separator.test", "ends.test;", "blank.test;   ", " ;3", "word.test;x",
        "ok.test;40"},
       "ok.test"},
      {"no answers", {}, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SMTPProtocol::bestMailExchanger(c.answers), c.host) << c.name;
}

// Loopback up and a resolver configuration naming 127.0.0.1, where no name server listens; its
// file is made in the scratch folder.
std::function<void()> resolverWithoutServer(const tbx_test::ScratchEnvironment &scratch) {
  return [folder = scratch.root()] {
    runCommand("ip link set lo up");
    tbx_test::mountFileOver(folder, "/etc/resolv.conf", "nameserver 127.0.0.1\n");
  };
}

TEST(SMTPAddressVerification, NeitherLoginNorTLSAndTheSettingsComeBack) {
  const tbx_test::ScratchEnvironment scratch;
  const std::string outcome =
      runInNamespaces(CLONE_NEWNET | CLONE_NEWNS, resolverWithoutServer(scratch), [] {
        // Only HELO: with AUTH or STARTTLS the client would have sent EHLO.
        LoopbackPeer peer(
            script({sendAction("220 peer.test ready\r\n"), answerAction("250 peer.test\r\n"),
                    answerAction("250 OK\r\n"), answerAction("250 Ann <ann@127.0.0.1>\r\n"),
                    answerAction("221 bye\r\n"), drainAction()}));
        SMTPProtocol client;
        client.setAuthenticationType(smtpAuthenticationPlain);
        client.setTLSType(smtpTLSAfterConnect);
        std::string address = "Ann <ann@127.0.0.1>";
        const bool verified = client.verifyEmailAddress(&address, "me@example.org", 5, peer.port());
        return std::to_string(verified) + "|" + address + "|" + client.gpErrorString() + "|" +
               std::to_string(client.authenticationType()) + "|" +
               std::to_string(client.tlsType()) + "\n" + peer.received();
      });
  const size_t lineEnd = outcome.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << outcome;
  // Verified by VRFY, with the server's answer; PLAIN and STARTTLS configured again afterwards.
  EXPECT_EQ(outcome.substr(0, lineEnd), "1|Ann <ann@127.0.0.1>||1|1");
  const std::string received = outcome.substr(lineEnd + 1);
  EXPECT_EQ(received.rfind("HELO ", 0), 0u) << received;
  EXPECT_NE(received.find("\r\nRSET\r\nVRFY ann@127.0.0.1\r\nQUIT\r\n"), std::string::npos)
      << received;
}

// Whoever owns a domain answers for its mail server: a reply without end, or dripping one line
// at a time, fails the verification within its time-out of three seconds.
TEST(SMTPAddressVerification, AHostileMailServerCannotHoldTheCheck) {
  const auto greetedThen = [](const std::string &answerToRSET) {
    return script({sendAction("220 peer.test ready\r\n"), answerAction("250 peer.test\r\n"),
                   lineAction(), answerToRSET});
  };
  const struct {
    const char *name;
    std::string actions;
    std::string error;
  } cases[] = {
      {"endless greeting", script({endlessAction("220-welcome\r\n")}),
       "There was an error waiting for the SMTP server greeting: The server's reply had more "
       "than 1000 lines."},
      {"endless reply", greetedThen(endlessAction("250-reset\r\n")),
       "There was an error waiting for a response to the RSET command: The server's reply had "
       "more than 1000 lines."},
      {"dripping reply", greetedThen(dripAction("250-reset\r\n", 0.2)),
       "Timed out waiting for a response to the RSET command."},
  };
  const tbx_test::ScratchEnvironment scratch;
  for (const auto &test : cases) {
    SCOPED_TRACE(test.name);
    const std::string outcome =
        runInNamespaces(CLONE_NEWNET | CLONE_NEWNS, resolverWithoutServer(scratch), [&test] {
          LoopbackPeer peer(test.actions);
          SMTPProtocol client;
          std::string address = "ann@127.0.0.1";
          const bool verified =
              client.verifyEmailAddress(&address, "me@example.org", 3, peer.port());
          return std::to_string(verified) + "|" + client.gpErrorString();
        });
    EXPECT_EQ(outcome.substr(0, 2 + test.error.size()), "0|" + test.error) << outcome;
  }
}

TEST(SMTPAddressVerification, AddressesWithoutDomainFailBeforeAnyQuery) {
  const struct {
    std::string address;
    std::string error;
  } cases[] = {
      {"  ", "You must specify an email address to verify."},
      {"nobody", "Email Address did not have an @ symbol."},
      {"Nobody <nobody@>", "Email Address did not have a domain part."},
      {"nobody@   ", "Email Address did not have a domain part."},
  };
  for (const auto &c : cases) {
    SMTPProtocol client;
    std::string address = c.address;
    EXPECT_FALSE(client.verifyEmailAddress(&address, "", 5, 25)) << c.address;
    EXPECT_EQ(client.gpErrorString(), c.error) << c.address;
  }
}

} // namespace
