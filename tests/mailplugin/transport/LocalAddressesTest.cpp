// The machine's addresses and names as the generic client reports them, each case in network,
// UTS and mount namespaces of its own with interfaces and a hosts file of the test's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "LoopbackPeer.h"
#include "mailplugin/transport/GenericProtocol.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using transport_test::runCommand;
using transport_test::runInNamespaces;

// Checks which addresses and host names the generic client reports for a machine whose network and
// names are set up by the test. Each case passes a set-up function and a body to runInNamespaces;
// the body queries the client and packs its answers into one string, which is compared outside.
// This helper ends every item with a bar, so an empty list gives an empty text and the order of
// the items shows.
std::string joined(const stringlist &items) {
  std::string text;
  for (const std::string &item : items)
    text += item + "|";
  return text;
}

void loopbackOnly() {
  runCommand("ip link set lo up");
}

// Two interfaces of their own, each up with one address; bridges stand in for dummy interfaces,
// which not every kernel offers.
void twoInterfaces() {
  loopbackOnly();
  runCommand("ip link add tbx0 type bridge && ip addr add 198.51.100.1/24 dev tbx0 && "
             "ip link set tbx0 up");
  runCommand("ip link add tbx1 type bridge && ip addr add 203.0.113.1/24 dev tbx1 && "
             "ip link set tbx1 up");
}

// A listening socket on the address, for a connected instance; answers its port.
int listenOn(const char *address, int *descriptor) {
  *descriptor = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one, and getsockname reads it back below.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address, &local.sin_addr);
  socklen_t length = sizeof local;
  if (bind(*descriptor, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
      listen(*descriptor, 4) != 0 ||
      getsockname(*descriptor, reinterpret_cast<sockaddr *>(&local), &length) != 0)
    throw std::runtime_error(std::string("cannot listen on ") + address);
  return ntohs(local.sin_port);
}

TEST(LocalAddresses, OnlyTheLoopbackGivesNothing) {
  std::string answer = runInNamespaces(CLONE_NEWNET, loopbackOnly, [] {
    GenericProtocol client;
    stringlist addresses;
    client.copyLocalIPList(&addresses);
    // The starting value shows that the call empties the string when there is no address, rather
    // than leaving it alone.
    std::string address = "unset";
    client.copyLocalIP(&address);
    return joined(addresses) + "ip=" + address;
  });
  EXPECT_EQ(answer, "ip=");
}

TEST(LocalAddresses, EveryInterfaceThatIsUpInTheKernelsOrder) {
  std::string answer = runInNamespaces(CLONE_NEWNET, twoInterfaces, [] {
    GenericProtocol client;
    stringlist addresses;
    client.copyLocalIPList(&addresses);
    std::string address;
    client.copyLocalIP(&address);
    // Without a connection, the single address is the first of the list.
    std::string unconnected = joined(addresses) + "ip=" + address;

    client.mutableLocalIP() = "0.0.0.0";
    client.copyLocalIP(&address);
    std::string unspecified = "cached-zero=" + address;

    int listener = -1;
    int port = listenOn("203.0.113.1", &listener);
    // A connected instance reports the address of its own connection, here the second interface's,
    // although the list starts with the first. Nobody accepts the connection; the system completes
    // it from the listen queue.
    GenericProtocol connected;
    if (!connected.gpConnect("203.0.113.1", port, 5))
      return "connect failed: " + connected.gpErrorString();
    connected.copyLocalIP(&address);
    close(listener);
    return unconnected + " " + unspecified + " connected=" + address;
  });
  EXPECT_EQ(answer, "198.51.100.1|203.0.113.1|ip=198.51.100.1 cached-zero=198.51.100.1 "
                    "connected=203.0.113.1");
}

TEST(LocalAddresses, AChangeEmptiesTheCachesOnlyWhileTheDefaultModeRuns) {
  std::string answer = runInNamespaces(CLONE_NEWNET, twoInterfaces, [] {
    int listener = -1;
    int port = listenOn("127.0.0.1", &listener);
    GenericProtocol client;
    if (!client.gpConnect("127.0.0.1", port, 1))
      return "connect failed: " + client.gpErrorString();
    stringlist addresses;
    // Fills the cache before the change. Otherwise the later comparison would have no old content
    // to keep.
    client.copyLocalIPList(&addresses);
    std::string before = joined(addresses);
    runCommand("ip addr add 192.0.2.7/24 dev tbx1");

    int32_t number = 0;
    // The listener never sends, so this wait runs into its time-out of one second. The address has
    // already been added by then, but the wait does not run the default mode, so the cached list
    // must still be the old one.
    client.getWaitCount(&number);
    client.enterWaitLoop(number);
    client.releaseWaitCount(number);
    std::string afterWait = joined(client.localIPList());

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Runs the default mode in short slices until the change notice has emptied the cache, for 30
    // seconds at most.
    while (!client.localIPList().empty() && std::chrono::steady_clock::now() < deadline)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
    // The emptied cache is filled again from the system, now with the added address.
    client.copyLocalIPList(&addresses);
    close(listener);
    return before + " wait:" + std::string(client.timedOut() ? "timed out " : "ended ") +
           afterWait + " default:" + joined(addresses);
  });
  EXPECT_EQ(answer, "198.51.100.1|203.0.113.1| wait:timed out 198.51.100.1|203.0.113.1| "
                    "default:198.51.100.1|203.0.113.1|192.0.2.7|");
}

// Private host name and hosts file; no network and a resolver configuration that reads only the
// hosts file, so no name query leaves the machine. The files are made in the scratch folder.
std::function<void()> hostsSetup(const tbx_test::ScratchEnvironment &scratch,
                                 const std::string &hostName, const std::string &hosts) {
  // The values are captured by copy, so the returned function does not depend on how long the
  // arguments live.
  return [folder = scratch.root(), hostName, hosts] {
    loopbackOnly();
    tbx_test::mountFileOver(folder, "/etc/hosts", hosts);
    tbx_test::mountFileOver(folder, "/etc/nsswitch.conf", "hosts: files\n");
    if (sethostname(hostName.data(), hostName.size()) != 0)
      throw std::runtime_error("cannot set the host name");
  };
}

TEST(LocalHostNames, TheCanonicalNameThenTheAliases) {
  const tbx_test::ScratchEnvironment scratch;
  // The hosts line separates its names with a tab and with two spaces. The names must come back in
  // the order of that line, the canonical one first, and the single host is the first of them.
  std::string answer =
      runInNamespaces(CLONE_NEWNET | CLONE_NEWUTS | CLONE_NEWNS,
                      hostsSetup(scratch, "tbxhost",
                                 "127.0.0.1 localhost\n"
                                 "192.0.2.10\ttbxhost.test.example  tbxhost\tmail-alias\n"),
                      [] {
                        GenericProtocol client;
                        stringlist hosts;
                        client.copyLocalHostList(&hosts);
                        std::string host;
                        client.copyLocalHost(&host);
                        return joined(hosts) + "host=" + host;
                      });
  EXPECT_EQ(answer, "tbxhost.test.example|tbxhost|mail-alias|host=tbxhost.test.example");
}

TEST(LocalHostNames, AnUnknownHostNameGivesNothing) {
  const tbx_test::ScratchEnvironment scratch;
  std::string answer =
      runInNamespaces(CLONE_NEWNET | CLONE_NEWUTS | CLONE_NEWNS,
                      hostsSetup(scratch, "unlisted", "127.0.0.1 localhost\n"), [] {
                        // The host name is missing from the hosts file, so the list stays empty
                        // and the string must lose its starting value.
                        GenericProtocol client;
                        stringlist hosts;
                        client.copyLocalHostList(&hosts);
                        std::string host = "unset";
                        client.copyLocalHost(&host);
                        return joined(hosts) + "host=" + host;
                      });
  EXPECT_EQ(answer, "host=");
}

} // namespace
