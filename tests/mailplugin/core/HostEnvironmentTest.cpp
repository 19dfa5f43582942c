// Key maps, version comparisons and the hand-over of web addresses to the desktop's opener.
#include "mailplugin/core/HostEnvironment.h"

#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// A key code k lives in bit k % 8 of byte k / 8, counted over the raw bytes of the map. The test
// writes through a byte pointer, so the byte order of the 32-bit words plays no part.
TEST(HostEnvironmentTest, KeyMapBits) {
  BigEndianUInt32 keys[4] = {};
  auto *bytes = reinterpret_cast<uint8_t *>(keys);
  EXPECT_FALSE(isKeyDown(keys, modifierKeyShift));
  // Byte 7, bit 0 is key 7 * 8 + 0 = 56, the shift key.
  bytes[7] = 0x01;
  EXPECT_TRUE(isKeyDown(keys, modifierKeyShift));
  EXPECT_FALSE(isKeyDown(keys, modifierKeyControl));
  // The assignment replaces the whole byte, so shift is released as control, 7 * 8 + 3 = 59, goes
  // down.
  bytes[7] = 0x08;
  EXPECT_TRUE(isKeyDown(keys, modifierKeyControl));
  EXPECT_FALSE(isKeyDown(keys, modifierKeyShift));
  // The last bit of the 16 bytes: 15 * 8 + 7 = 127.
  bytes[15] = 0x80;
  EXPECT_TRUE(isKeyDown(keys, 127));
  EXPECT_FALSE(isKeyDown(nullptr, 0));
}

TEST(HostEnvironmentTest, CoreFoundationVersions) {
  const double running = kCFCoreFoundationVersionNumber;
  EXPECT_TRUE(macOSVersionE(running));
  // Dropping the fraction of the running version must still count as a match.
  EXPECT_TRUE(macOSVersionE(std::trunc(running)));
  EXPECT_FALSE(macOSVersionE(running + 1));
  EXPECT_TRUE(macOSVersionLT(running + 1));
  EXPECT_FALSE(macOSVersionLT(running));
  EXPECT_FALSE(macOSVersionLT(550.0));
}

// Replaces the opener by a script that writes its arguments, one a line, to a file.
class URLOpenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    bin_ = scratch_.root() / "bin";
    std::filesystem::create_directories(bin_);
    log_ = scratch_.root() / "opened.txt";
    std::ofstream script(bin_ / "xdg-open");
    // PATH will hold the scratch directory alone, so the script uses the shell's own printf and
    // names mv by its full path. It writes to a .part file and renames it, so the log appears
    // under its final name only when complete.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log_.string()
           << ".part'\n/bin/mv '" << log_.string() << ".part' '" << log_.string() << "'\n";
    script.close();
    std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
    const char *path = getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", bin_.c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }
  // Polls for up to 500 * 10 ms = 5 seconds, as the script runs in a process of its own. If the
  // log never appears the result is empty, so the caller's comparison fails and the test doesn't
  // hang.
  std::string opened() {
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(log_); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(log_);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  tbx_test::ScratchEnvironment scratch_{"UTC"};
  std::filesystem::path bin_;
  std::filesystem::path log_;
  std::string savedPath_;
};

// The script prints one line for each argument, so a single line equal to the address shows that
// the space, semicolon and quotes neither split nor changed it.
TEST_F(URLOpenerTest, AddressIsOneArgument) {
  const std::string url = "https://example.invalid/a b;c$(touch x)&d=`e`";
  EXPECT_TRUE(sendURLToBrowser(u(url)));
  EXPECT_EQ(opened(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists(scratch_.root() / "x"));
}

TEST_F(URLOpenerTest, RefusedAddresses) {
  EXPECT_FALSE(sendURLToBrowser(u("--help")));
  EXPECT_FALSE(sendURLToBrowser(u("-x")));
  EXPECT_FALSE(sendURLToBrowser(ucstring()));
  // With no opener to be found on PATH even a well-formed address must be refused. TearDown puts
  // the old PATH back.
  setenv("PATH", (scratch_.root() / "nowhere").c_str(), 1);
  EXPECT_FALSE(sendURLToBrowser(u("https://example.invalid/")));
}

} // namespace
