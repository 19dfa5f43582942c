// Only the service's own user reaches it: another user (through setpriv) can neither use the
// running service's folder nor start one there, and a peer of another user is not served.
#include "PagewrightTestSupport.h"

#include "compat/xpc/XPCMessageCodec.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

using namespace tbx_test;

constexpr const char *kOtherUser = "65534";
const std::string kConverter = std::string(TBX_BUILD_DIR) + "/bin/pagewright-convert";

// The processes of the Pagewright program running as uid.
int servicesRunningAs(uid_t uid) {
  int count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code failure;
    auto executable = std::filesystem::read_symlink(entry.path() / "exe", failure);
    if (failure || executable.filename() != "Pagewright")
      continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Uid:", 0) == 0 && std::stoul(line.substr(4)) == uid)
        ++count;
  }
  return count;
}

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

  PagewrightScratch scratch;
  std::filesystem::path shared, input;
};

TEST_F(PagewrightOwnerTest, AnotherUserCanNeitherReachNorStartTheService) {
  auto output = shared / "theirs.pdf";
  int before = servicesRunningAs(65534);
  PeerResult theirs = runPeer(asOtherUser({kConverter, input.string(), output.string()}));
  EXPECT_EQ(theirs.exitCode, 1) << theirs.errors;
  EXPECT_EQ(theirs.errors.rfind("pagewright-convert: ", 0), 0u) << theirs.errors;
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(servicesRunningAs(65534), before);

  // The socket itself is out of reach too.
  auto socketPath = shared / "tbx-xpc" / (std::string(kPagewrightServiceName) + ".socket");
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
  auto folder = shared / "tbx-xpc";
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

} // namespace
