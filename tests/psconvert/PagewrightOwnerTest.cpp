// Only the service's own user reaches it, and no other user can deny it: another user (through
// setpriv) sharing the temporary folder gets a service of their own and cannot use ours, a peer
// of another user is not served, and folder names taken by someone else do not stop the service.
#include "PagewrightTestSupport.h"

#include "compat/xpc/XPCMessageCodec.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace tbx_test;

constexpr const char *kOtherUser = "65534";
const std::string kConverter = std::string(TBX_BUILD_DIR) + "/bin/pagewright-convert";

std::vector<std::string> asOtherUser(std::vector<std::string> command) {
  std::vector<std::string> full = {"setpriv", std::string("--reuid=") + kOtherUser,
                                   std::string("--regid=") + kOtherUser, "--clear-groups"};
  full.insert(full.end(), command.begin(), command.end());
  return full;
}

class PagewrightOwnerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || !havePeer("setpriv"))
      GTEST_SKIP() << "running as another user needs root and setpriv";
    // A shared temporary folder, as /tmp is: every user may create their own folder in it.
    shared = scratch.root() / "shared";
    std::filesystem::create_directories(shared);
    chmod(scratch.root().c_str(), 0755);
    chmod(shared.c_str(), 01777);
    scratch.set("TMPDIR", shared.string());
    scratch.set("XDG_RUNTIME_DIR", "");
    // The service must still be there when the other user tries it.
    scratch.set("TBX_XPC_IDLE_EXIT_SECONDS", "60");
    input = shared / "box.eps";
    writeFile(input, readFile(fixture("box.eps")));
    chmod(input.c_str(), 0644);
    // This user's service runs, in this user's folder of the shared place.
    auto output = shared / "ours.pdf";
    PeerResult ours = runPeer({kConverter, input.string(), output.string()});
    ASSERT_EQ(ours.exitCode, 0) << ours.errors;
  }

  std::filesystem::path ourServiceFolder() const {
    return shared / ("tbx-xpc-" + std::to_string(geteuid()));
  }

  PagewrightScratch scratch;
  std::filesystem::path shared, input;
};

// Sharing the temporary folder, another user converts through a service of their own, in a
// folder of their own, and cannot reach ours.
TEST_F(PagewrightOwnerTest, AnotherUserHasTheirOwnServiceAndCannotReachOurs) {
  auto output = shared / "theirs.pdf";
  PeerResult theirs = runPeer(asOtherUser(
      {"env", "TBX_XPC_IDLE_EXIT_SECONDS=2", kConverter, input.string(), output.string()}));
  EXPECT_EQ(theirs.exitCode, 0) << theirs.errors;
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_TRUE(std::filesystem::is_directory(shared / (std::string("tbx-xpc-") + kOtherUser)));

  auto socketPath = ourServiceFolder() / (std::string(kPagewrightServiceName) + ".socket");
  ASSERT_TRUE(std::filesystem::exists(socketPath));
  PeerResult connect =
      runPeer(asOtherUser({"/usr/bin/python3", "-c",
                           "import socket,sys\ns=socket.socket(socket.AF_UNIX)\n"
                           "try:\n s.connect(sys.argv[1])\nexcept PermissionError:\n sys.exit(7)\n",
                           socketPath.string()}));
  EXPECT_EQ(connect.exitCode, 7) << connect.errors;
}

TEST_F(PagewrightOwnerTest, APeerOfAnotherUserIsNotServed) {
  // Opened up by mistake: the service must still refuse the other user by its credentials.
  auto folder = ourServiceFolder();
  auto socketPath = folder / (std::string(kPagewrightServiceName) + ".socket");
  chmod(folder.c_str(), 0711);
  chmod(socketPath.c_str(), 0666);
  tbx_xpc::Dictionary request;
  xpc_dictionary_set_string(&request, "msg", "convert");
  const std::string program = readFile(input);
  xpc_dictionary_set_data(&request, "PSData", program.data(), program.size());
  std::vector<uint8_t> frame = tbx_xpc::encodeMessage(request, tbx_xpc::MessageRoute{1, 0, true});
  std::string hex;
  for (uint8_t byte : frame) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  PeerResult peer =
      runPeer(asOtherUser({"/usr/bin/python3", "-c",
                           "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.settimeout(60)\n"
                           "s.connect(sys.argv[1])\n"
                           "try:\n s.sendall(bytes.fromhex(sys.argv[2]))\n answer = s.recv(16)\n"
                           "except (ConnectionResetError, BrokenPipeError):\n answer = b''\n"
                           "sys.exit(0 if answer == b'' else 9)\n",
                           socketPath.string(), hex}));
  EXPECT_EQ(peer.exitCode, 0) << peer.errors;
}

// The service's folder name (or the temporary folder's, without TMPDIR) taken first, by another
// user or as a folder open to others: the conversion still runs, in a fresh private folder.
TEST(PagewrightTakenFolders, ANameTakenFirstDoesNotDenyTheService) {
  const uid_t us = geteuid();
  const struct {
    const char *name;
    bool needsRoot;
    bool withoutTMPDIR;
    std::string taken;
    uid_t owner;
    mode_t mode;
  } takers[] = {
      {"another user's service folder", true, false, "tbx-xpc-" + std::to_string(us), 65534, 0700},
      {"another user's temporary folder", true, true, "tbx-" + std::to_string(us), 65534, 0700},
      {"a service folder open to others", false, false, "tbx-xpc-" + std::to_string(us), us, 0755},
  };
  for (const auto &taker : takers) {
    SCOPED_TRACE(taker.name);
    if (taker.needsRoot && us != 0)
      continue;
    PagewrightScratch scratch;
    const auto shared = scratch.root() / "shared";
    std::filesystem::create_directories(shared);
    chmod(shared.c_str(), 01777);
    scratch.set("XDG_RUNTIME_DIR", "");
    if (taker.withoutTMPDIR) {
      scratch.set("TMPDIR", "");
      scratch.set("TBX_USER_TEMPORARY_BASE", shared.string());
    } else {
      scratch.set("TMPDIR", shared.string());
    }
    const auto planted = shared / taker.taken;
    std::filesystem::create_directory(planted);
    chmod(planted.c_str(), taker.mode);
    ASSERT_EQ(chown(planted.c_str(), taker.owner, taker.owner), 0);

    auto output = scratch.root() / "box.pdf";
    PeerResult ours = runPeer({kConverter, fixture("box.eps").string(), output.string()});
    EXPECT_EQ(ours.exitCode, 0) << ours.errors;
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::is_empty(planted)) << "nothing went into the taken folder";
  }
}

} // namespace
