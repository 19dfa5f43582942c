// The shared test helpers: scratch environments and peer processes.
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(ScratchEnvironment, PointsHomeAndTemporaryIntoItsFolderAndRestoresThem) {
  // HOME is copied before the scratch environment changes it. An unset HOME is kept as an empty
  // string, so the check at the end treats unset and empty alike.
  std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // Declared outside the block, because the folder's removal can be checked only after the closing
  // brace has destroyed `scratch`.
  std::filesystem::path root;
  {
    tbx_test::ScratchEnvironment scratch("Europe/Paris");
    root = scratch.root();
    EXPECT_EQ(std::string(std::getenv("HOME")), scratch.home().string());
    EXPECT_EQ(std::string(std::getenv("TMPDIR")), scratch.temporary().string());
    EXPECT_EQ(std::string(std::getenv("TZ")), "Europe/Paris");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.home() / ".config"));
    // Nothing here makes the folder `a` first, so the round trip also holds writeFile to making
    // missing parent folders.
    tbx_test::writeFile(scratch.temporary() / "a/b.txt", "bytes");
    EXPECT_EQ(tbx_test::readFile(scratch.temporary() / "a/b.txt"), "bytes");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(std::string(std::getenv("HOME") ? std::getenv("HOME") : ""), previousHome);
}

TEST(PeerProcess, FeedsInputAndCapturesBothStreams) {
  // 1 << 20 is 1048576, the count the script must print back. Exit code 3 can be mistaken neither
  // for success nor for the 1 of an uncaught Python exception.
  std::string big(1 << 20, 'x');
  auto result = tbx_test::runPython(
      "import sys; data = sys.stdin.read(); print(len(data)); print('warn', file=sys.stderr); "
      "sys.exit(3)",
      big);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "1048576\n");
  EXPECT_EQ(result.errors, "warn\n");
}

TEST(PeerProcess, APeerThatAnswersWhileReadingGetsAllItsInput) {
  // cat writes back as it reads: with both pipes far larger than a pipe holds, input written
  // whole before reading would leave both sides waiting.
  const std::string big(8 << 20, 'y');
  auto result = tbx_test::runPeer({"cat"}, big);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.size(), big.size());
  EXPECT_EQ(result.output, big);
}

TEST(PeerProcess, ReportsAProgramThatCannotStart) {
  EXPECT_FALSE(tbx_test::havePeer("no-such-program-here"));
  // A failed start must throw, so that it is not confused with a program that ran and returned an
  // error code.
  EXPECT_THROW(tbx_test::runPeer({"no-such-program-here"}), std::runtime_error);
}

} // namespace
