// DNS queries against a dnsmasq of the test's own, serving a test zone on 127.0.0.1 without any
// upstream, in network and mount namespaces whose resolver configuration names only it.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "LoopbackPeer.h"
#include "mailplugin/transport/DNSQuery.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <dnssd/dns_util.h>

namespace {

using transport_test::runCommand;
using transport_test::runInNamespaces;

// Every item is followed by a bar, the last one too: two items give "a|b|" and an empty list gives
// an empty text.
std::string joined(const stringlist &items) {
  std::string text;
  for (const std::string &item : items)
    text += item + "|";
  return text;
}

// Forty exchangers with preferences 1 to 40 for one domain. The parts of their names that differ
// have at least 23 characters each, 920 in all, so the answer cannot fit the 512 bytes of a plain
// UDP reply.
std::string bigZone() {
  std::string options;
  for (int i = 0; i < 40; ++i)
    options += " --mx-host=big.test.example,mail-exchanger-number-" + std::to_string(i) +
               ".test.example," + std::to_string(i + 1);
  return options;
}

// Loopback up, a resolver configuration naming 127.0.0.1 only, and dnsmasq serving the zone; the
// resolver file and dnsmasq's process number are kept in the scratch folder.
std::function<void()> startNameServer(const tbx_test::ScratchEnvironment &scratch) {
  // The folder is captured by value, so the returned function does not depend on the caller's
  // object. It has to run inside the namespaces: loopback starts out down there, and the resolver
  // file is mounted over without changing the machine's own.
  return [folder = scratch.root()] {
    runCommand("ip link set lo up");
    tbx_test::mountFileOver(folder, "/etc/resolv.conf", "nameserver 127.0.0.1\n");
    const std::string pidFile = (folder / "dnsmasq.pid").string();
    runCommand("dnsmasq --user=root --no-resolv --no-hosts --no-poll --listen-address=127.0.0.1 "
               "--bind-interfaces --local=/test.example/ --pid-file=" +
               pidFile +
               " --mx-host=test.example,mx1.test.example,10"
               " --mx-host=test.example,mx2.test.example,5"
               " --address=/a.test.example/127.0.0.1 --address=/nomx.test.example/127.0.0.2"
               " --ptr-record=9.0.0.127.in-addr.arpa,pointed.test.example" +
               bigZone());
    // The set-up and the test body are separate functions, so the environment carries the file's
    // path from here to stopNameServer.
    setenv("TBX_DNSMASQ_PID_FILE", pidFile.c_str(), 1);
  };
}

void stopNameServer() {
  std::ifstream file(getenv("TBX_DNSMASQ_PID_FILE"));
  pid_t pid = 0;
  // A number of 0 or below must not reach kill, which would signal a whole group of processes
  // instead of dnsmasq. An unreadable file is skipped in the same way.
  if (file >> pid && pid > 0)
    kill(pid, SIGTERM);
}

std::string lookUp(const std::string &domain, DNSQueryType type, int32_t timeout = 10) {
  DNSQuery query;
  bool found = query.query(domain, type, timeout);
  return std::string(found ? "found " : "failed ") + joined(query.results()) + query.errorString();
}

TEST(DNSQuery, AnswersOfEachTypeAndItsFailures) {
  const tbx_test::ScratchEnvironment scratch;
  // The body returns all it saw as one text, one line per query, and the checks are made outside
  // the namespaces. The order of the lines is fixed by the indexes used further down.
  std::string answer = runInNamespaces(CLONE_NEWNET | CLONE_NEWNS, startNameServer(scratch), [] {
    std::string digOrder = tbx_test::runPeer({"dig", "+short", "MX", "test.example"}).output;
    // dig's output already ends with a line end, so the one added here makes an empty line. That
    // "\n\n" is what later separates dig's part from the rest.
    std::string lines = "dig:" + digOrder + "\n";
    lines += lookUp("test.example", dnsQueryTypeMX) + "\n";
    lines += lookUp(" a.test.example ", dnsQueryTypeA) + "\n";
    lines += lookUp("9.0.0.127.in-addr.arpa", dnsQueryTypePTR) + "\n";
    // This name has an address but no MX record. With 30 seconds allowed, finishing in under 10
    // shows that the failure came from the server's answer and not from the time-out.
    auto start = std::chrono::steady_clock::now();
    lines += lookUp("nomx.test.example", dnsQueryTypeMX, 30) + "\n";
    lines += std::chrono::steady_clock::now() - start < std::chrono::seconds(10) ? "at once\n"
                                                                                 : "slow\n";
    lines += lookUp("   ", dnsQueryTypeMX) + "\n";
    lines += lookUp("test.example", dnsQueryTypeMX, -1) + "\n";
    // A type value of 7 is expected to be answered just as dnsQueryTypeA is.
    lines += lookUp("a.test.example", static_cast<DNSQueryType>(7)) + "\n";
    // This query is not made through lookUp, so that the line holds the count and the first
    // exchanger in place of forty names. With no results the error text is shown, since front()
    // needs an element.
    DNSQuery big;
    bool bigFound = big.query("big.test.example", dnsQueryTypeMX, 10);
    lines += std::to_string(bigFound) + " " + std::to_string(big.results().size()) + " " +
             (big.results().empty() ? big.errorString() : big.results().front()) + "\n";
    stopNameServer();
    return lines;
  });
  std::istringstream lines(answer);
  std::string dig, mx;
  std::getline(lines, dig);
  ASSERT_EQ(dig.rfind("dig:", 0), 0u) << answer;
  // dig prints "10 mx1.test.example." lines; the query answers in the same order.
  std::string expected;
  // The 4 skips "dig:", and the length stops at the empty line. Comparing with dig's order avoids
  // assuming one, as the server may list equal-typed records in either order.
  std::istringstream digLines(answer.substr(4, answer.find("\n\n") - 4));
  for (std::string line; std::getline(digLines, line) && !line.empty();) {
    std::istringstream parts(line);
    std::string preference, host;
    parts >> preference >> host;
    // Turns "10 mx1.test.example." into "mx1.test.example;10|": the final dot goes, and the
    // preference moves behind the name.
    expected += host.substr(0, host.size() - 1) + ";" + preference + "|";
  }
  std::string rest = answer.substr(answer.find("\n\n") + 2);
  std::istringstream results(rest);
  std::vector<std::string> got;
  for (std::string line; std::getline(results, line);)
    got.push_back(line);
  // Eight queries and the timing line make nine. Stopping here keeps the indexes below within
  // range.
  ASSERT_EQ(got.size(), 9u) << answer;
  EXPECT_EQ(got[0], "found " + expected);
  EXPECT_NE(expected.find("mx1.test.example;10"), std::string::npos);
  EXPECT_NE(expected.find("mx2.test.example;5"), std::string::npos);
  EXPECT_EQ(got[1], "found 127.0.0.1|");
  EXPECT_EQ(got[2], "found pointed.test.example|");
  // The code is the DNS service's "no such record", which fits a name that exists without an MX
  // record.
  EXPECT_EQ(got[3], "failed The DNS Query failed with error: -65554");
  EXPECT_EQ(got[4], "at once");
  EXPECT_EQ(got[5], "failed You must specify a Domain Name to Query");
  EXPECT_EQ(got[6], "failed Timed out waiting for response to DNS Query.");
  EXPECT_EQ(got[7], "found 127.0.0.1|");
  // The text starts with 1 for found and 40 for the count. The number of the exchanger is left
  // open, because the order of the answers is not fixed.
  EXPECT_EQ(got[8].rfind("1 40 mail-exchanger-number-", 0), 0u) << got[8];
}

TEST(DNSQuery, ASilentServerTimesOutWhileOtherSourcesRun) {
  const tbx_test::ScratchEnvironment scratch;
  std::string answer = runInNamespaces(
      CLONE_NEWNET | CLONE_NEWNS,
      [folder = scratch.root()] {
        runCommand("ip link set lo up");
        tbx_test::mountFileOver(folder, "/etc/resolv.conf", "nameserver 127.0.0.1\n");
      },
      [] {
        // A server that reads queries and never answers.
        int silent = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
          return std::string("cannot bind port 53");
        bool fired = false;
        // Fires once, a tenth of a second from now, on the same run loop. It can only fire during
        // the query if the query waits by running that loop, so a wait that blocked the thread
        // would leave it silent.
        CFRunLoopTimerRef timer =
            CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent() + 0.1, 0, 0, 0,
                                            [&fired](CFRunLoopTimerRef) { fired = true; });
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
        auto start = std::chrono::steady_clock::now();
        DNSQuery query;
        bool found = query.query("test.example", dnsQueryTypeMX, 2);
        auto elapsed = std::chrono::steady_clock::now() - start;
        // The timer's block refers to the local variable fired, so the timer is taken off the loop
        // before that variable goes away.
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
        close(silent);
        // The limit of 1500 milliseconds lies below the two seconds asked for, which leaves room
        // for timer inaccuracy but still catches a query that gives up early.
        return std::string(found ? "found" : "failed") + "|" + query.errorString() + "|" +
               (query.timedOut() ? "timed out" : "not timed out") + "|" +
               (elapsed >= std::chrono::milliseconds(1500) ? "waited" : "too soon") + "|" +
               (fired ? "timer fired" : "timer silent");
      });
  EXPECT_EQ(answer, "failed|Timed out waiting for response to DNS Query.|timed out|waited|"
                    "timer fired");
}

TEST(DNSRecordDecoder, RandomAndTruncatedRecordsAreRefusedSafely) {
  // A valid MX record, then every truncation of it and seeded random bytes.
  const unsigned char valid[] = {0,  0, 15,  0,   1,   0, 0,   2,   154, 0,   12, 0,
                                 10, 3, 'm', 'x', '1', 4, 't', 'e', 's', 't', 0};
  const uint32_t validLength = sizeof valid;
  // The complete record must decode first; otherwise the refusals below could come from a bad
  // sample and not from the missing bytes.
  auto *record = dns_parse_resource_record(reinterpret_cast<const char *>(valid), validLength);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->dnstype, 15);
  EXPECT_EQ(record->data.MX->preference, 10);
  EXPECT_STREQ(record->data.MX->name, "mx1.test");
  dns_free_resource_record(record);
  // Runs over every length shorter than the whole, 0 included, and each must give null and not a
  // partly filled record.
  for (uint32_t length = 0; length < validLength; ++length)
    EXPECT_EQ(dns_parse_resource_record(reinterpret_cast<const char *>(valid), length), nullptr)
        << length;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20261213);
  for (int round = 0; round < 20000; ++round) {
    std::vector<char> bytes(random() % 64);
    for (char &byte : bytes)
      byte = static_cast<char>(random());
    // With fewer than three bytes these positions do not exist. Setting them to one of three
    // values steers many rounds into the decoding of particular record types, which wholly random
    // bytes would seldom reach.
    if (bytes.size() > 2) {
      bytes[1] = 0;
      bytes[2] = static_cast<char>(std::vector<int>{1, 12, 15}[random() % 3]);
    }
    // No result is checked, because random bytes may happen to form a valid record. The decoder
    // has to get through every round, and what it returns is released at once.
    dns_free_resource_record(
        dns_parse_resource_record(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
}

} // namespace
