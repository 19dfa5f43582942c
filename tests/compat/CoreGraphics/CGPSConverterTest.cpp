// The PostScript converter's abort: it ends the conversion it finds, or the next one to start,
// at once, and is used up by it; and its interpreter keeps none of the caller's descriptors.
#include <CoreFoundation/CFData.h>
#include <CoreGraphics/CGPSConverter.h>

#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kEndless = "%!PS\n{ } loop\n";
const std::string kPage = "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                          "72 700 moveto (Aborted before) show showpage\n";

struct ConversionProbe {
  std::promise<void> begun;
  bool announced = false;
  std::vector<std::string> messages;
};

void announceBegin(void *info) {
  auto *probe = static_cast<ConversionProbe *>(info);
  if (!probe->announced) {
    probe->announced = true;
    probe->begun.set_value();
  }
}

void keepMessage(void *info, CFStringRef message) {
  char text[1024] = "";
  CFStringGetCString(message, text, sizeof text, kCFStringEncodingUTF8);
  static_cast<ConversionProbe *>(info)->messages.push_back(text);
}

bool convert(CGPSConverterRef converter, const std::string &program) {
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, program.data(), program.size(), nullptr);
  CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
  CGDataConsumerRef consumer = CGDataConsumerCreateWithCFData(pdf);
  const bool converted = CGPSConverterConvert(converter, provider, consumer, nullptr);
  CGDataConsumerRelease(consumer);
  CGDataProviderRelease(provider);
  const bool wrote = CFDataGetLength(pdf) > 0;
  CFRelease(pdf);
  return converted && wrote;
}

// A converter whose conversions announce their start, in a scratch environment whose time limit
// lies far beyond the test: only an abort can end the endless program soon.
class CGPSConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch_.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
    CGPSConverterCallbacks callbacks{};
    callbacks.beginDocument = announceBegin;
    callbacks.noteMessage = keepMessage;
    converter = CGPSConverterCreate(&probe_, &callbacks, nullptr);
    ASSERT_NE(converter, nullptr);
    if (!convert(converter, kPage))
      GTEST_SKIP() << "Ghostscript's library is not installed";
  }
  void TearDown() override {
    if (converter)
      CFRelease(converter);
  }
  // Starts the endless program on another thread and returns once its conversion has begun.
  std::future<bool> startEndless() {
    probe_.announced = false;
    probe_.begun = std::promise<void>();
    auto endless = std::async(std::launch::async, [this] { return convert(converter, kEndless); });
    probe_.begun.get_future().wait();
    return endless;
  }

  tbx_test::ScratchEnvironment scratch_{"UTC"};
  ConversionProbe probe_;
  CGPSConverterRef converter = nullptr;
};

TEST_F(CGPSConverterTest, AnAbortEndsTheConversionItFindsOrTheNextOne) {
  auto endless = startEndless();
  CGPSConverterAbort(converter);
  ASSERT_EQ(endless.wait_for(60s), std::future_status::ready) << "the abort did not end it";
  EXPECT_FALSE(endless.get());
  EXPECT_TRUE(convert(converter, kPage)) << "the abort was used up";

  // Made between conversions, it ends the next one, and only that one.
  EXPECT_FALSE(CGPSConverterAbort(converter));
  EXPECT_FALSE(convert(converter, kPage));
  EXPECT_TRUE(convert(converter, kPage));
}

// A failed conversion tells noteMessage why, once; a conversion that succeeds says nothing.
TEST_F(CGPSConverterTest, AFailureNotesWhy) {
  const struct {
    const char *what;
    std::string program;
    const char *timeLimit;
    std::vector<std::string> messages;
  } cases[] = {
      {"a page", kPage, "300", {}},
      {"nothing", "", "300", {"there is no PostScript to convert"}},
      {"a syntax error",
       "%!PS\n72 72 moveto (unbalanced) show }\nshowpage\n",
       "300",
       {"the PostScript failed with an error"}},
      {"an endless loop", kEndless, "1", {"the conversion passed its time limit of 1 seconds"}},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.what);
    scratch_.set("TBX_PS_CONVERSION_TIME_LIMIT", example.timeLimit);
    probe_.messages.clear();
    EXPECT_EQ(convert(converter, example.program), example.messages.empty());
    EXPECT_EQ(probe_.messages, example.messages);
  }
  probe_.messages.clear();
  CGPSConverterAbort(converter);
  EXPECT_FALSE(convert(converter, kPage));
  EXPECT_EQ(probe_.messages, std::vector<std::string>{"the conversion was cancelled"});
}

// The children of this process.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;)
      found.push_back(child);
  }
  return found;
}

// The private folder a child works in; empty for a child that works in none (the process the
// interpreters are started from).
std::filesystem::path folderOf(pid_t child) {
  std::error_code failure;
  std::filesystem::path folder =
      std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/cwd", failure);
  return folder.filename().string().rfind("tbx-psconvert-", 0) == 0 ? folder
                                                                    : std::filesystem::path();
}

// The program file in the private folder an interpreter works in.
std::filesystem::path programOf(pid_t interpreter) {
  return folderOf(interpreter) / "program.ps";
}

// The interpreters among this process's children.
std::vector<pid_t> interpreters() {
  std::vector<pid_t> found = children();
  std::erase_if(found, [](pid_t child) { return folderOf(child).empty(); });
  return found;
}

// The interpreter a conversion left set up for the next one, once it has started; -1 when none
// starts.
pid_t interpreterSetUpAhead() {
  std::vector<pid_t> waiting = interpreters();
  for (int attempt = 0; attempt < 6000 && waiting.empty(); ++attempt) {
    std::this_thread::sleep_for(10ms);
    waiting = interpreters();
  }
  return waiting.size() == 1 ? waiting[0] : -1;
}

// A conversion leaves an interpreter set up and waiting, without a program; the next conversion
// runs in it rather than in a process it starts, and it ends with that conversion.
TEST_F(CGPSConverterTest, TheNextConversionRunsInTheInterpreterSetUpAheadOfIt) {
  const pid_t ready = interpreterSetUpAhead();
  ASSERT_GT(ready, 0) << "no interpreter was set up ahead";
  EXPECT_FALSE(std::filesystem::exists(programOf(ready)));

  auto endless = startEndless();
  bool running = false;
  for (int attempt = 0; attempt < 6000 && !running; ++attempt) {
    running = std::filesystem::exists(programOf(ready));
    if (!running)
      std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(running) << "the program went to another interpreter";
  CGPSConverterAbort(converter);
  ASSERT_EQ(endless.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(endless.get());
  const std::vector<pid_t> after = children();
  EXPECT_EQ(std::count(after.begin(), after.end(), ready), 0);
}

// An interpreter set up in another temporary folder than the one set now is ended unused: the
// conversion runs in a private folder of the folder set now.
TEST_F(CGPSConverterTest, AnInterpreterSetUpInAnotherTemporaryFolderIsNotUsed) {
  const pid_t ready = interpreterSetUpAhead();
  ASSERT_GT(ready, 0) << "no interpreter was set up ahead";
  const std::filesystem::path other = scratch_.root() / "other-temporary";
  std::filesystem::create_directories(other);
  scratch_.set("TMPDIR", other.string());
  EXPECT_TRUE(convert(converter, kPage));
  const std::vector<pid_t> after = children();
  EXPECT_EQ(std::count(after.begin(), after.end(), ready), 0);
}

// Conversions reach their folders by path, so none is made in a temporary folder in which other
// users may rename this user's items (writable by them, without the sticky bit): the interpreter
// set up for the next conversion works in a folder of the users' shared one instead.
TEST_F(CGPSConverterTest, NoConversionFolderIsMadeWhereOthersMayRenameIt) {
  const std::filesystem::path shared = scratch_.root() / "shared", base = scratch_.root() / "base";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(base);
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  std::filesystem::permissions(base,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  scratch_.set("TBX_USER_TEMPORARY_BASE", base.string());
  scratch_.set("TMPDIR", shared.string());
  EXPECT_TRUE(convert(converter, kPage));
  const pid_t ready = interpreterSetUpAhead();
  ASSERT_GT(ready, 0) << "no interpreter was set up ahead";
  EXPECT_EQ(folderOf(ready).parent_path(), base);
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

// The interpreter runs in a forked copy of the caller: a descriptor the caller closes (the write
// end of a pipe here; a client's socket or a held lock in the service) must not stay open in it
// while the program runs.
TEST_F(CGPSConverterTest, TheInterpreterKeepsNoneOfTheCallersDescriptors) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  auto endless = startEndless();
  // The interpreter's process exists once this process has a child.
  for (int attempt = 0; attempt < 6000 && children().empty(); ++attempt)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(children().empty());
  close(ends[1]);
  pollfd readEnd{ends[0], POLLIN, 0};
  EXPECT_EQ(poll(&readEnd, 1, 60'000), 1) << "the interpreter holds the pipe's write end";
  close(ends[0]);
  CGPSConverterAbort(converter);
  ASSERT_EQ(endless.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(endless.get());
}

} // namespace
