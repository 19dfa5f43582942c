// Requests the real Pagewright.xpc must not convert, each followed on the same connection by a
// valid request it must answer with PDF: bad commands and messages (ignored), and missing data,
// failing PostScript, programs that reach for files or pipes, and programs that never end or never
// stop allocating (answered at once with a reply that says why they failed).
#include "PagewrightTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;

// The parent of a process.
pid_t parentOf(const std::string &pid) {
  std::ifstream status("/proc/" + pid + "/stat");
  std::string line;
  std::getline(status, line);
  const size_t nameEnd = line.rfind(')');
  std::istringstream fields(nameEnd == std::string::npos ? "" : line.substr(nameEnd + 2));
  char state = 0;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

// The Pagewright processes started for this scratch environment (found by their TMPDIR), without
// their interpreters (forked copies of them).
std::vector<pid_t> servicesOf(const ScratchEnvironment &scratch) {
  std::vector<std::pair<pid_t, pid_t>> found;
  const std::string wanted = "TMPDIR=" + scratch.temporary().string();
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code failure;
    auto executable = std::filesystem::read_symlink(entry.path() / "exe", failure);
    if (failure || executable.filename() != "Pagewright")
      continue;
    std::ifstream environment(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environment, variable, '\0');)
      if (variable == wanted)
        found.emplace_back(std::stoi(name), parentOf(name));
  }
  std::vector<pid_t> pids;
  for (const auto &[pid, parent] : found)
    if (std::none_of(found.begin(), found.end(),
                     [parent = parent](const auto &other) { return other.first == parent; }))
      pids.push_back(pid);
  return pids;
}

class PagewrightRestrictionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Far above what a failing program needs on a loaded machine, so that each fails for its own
    // reason; the test of the time limit sets its own.
    scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "60");
    scratch.set("TBX_PS_CONVERSION_MEMORY_LIMIT_MB", "256");
    valid = readFile(fixture("box.eps"));
  }
  // A reply without "PDFData" whose "Error" says failure.
  static void expectRefusal(xpc_object_t answer, const char *failure) {
    if (answer == nullptr || xpc_get_type(answer) != XPC_TYPE_DICTIONARY) {
      ADD_FAILURE() << "no failure reply";
      return;
    }
    EXPECT_EQ(xpc_dictionary_get_value(answer, "PDFData"), nullptr);
    const char *text = xpc_dictionary_get_string(answer, "Error");
    EXPECT_NE(std::string(text ? text : "").find(failure), std::string::npos) << text;
  }
  // Sends request, then a valid one; the valid one is answered with PDF, request with no PDF:
  // with a reply whose "Error" holds failure when failure is given, else with no reply at all.
  // Answers how long the pair took.
  std::chrono::steady_clock::duration expectRefusedThenValidAnswered(RecordingClient &client,
                                                                     xpc_object_t request,
                                                                     const char *failure) {
    auto start = std::chrono::steady_clock::now();
    int refused = client.send(request);
    xpc_object_t validRequest = convertRequest(&valid);
    xpc_object_t reply = client.waitFor(client.send(validRequest));
    auto elapsed = std::chrono::steady_clock::now() - start;
    xpc_release(validRequest);
    xpc_release(request);
    EXPECT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
    size_t length = 0;
    EXPECT_NE(xpc_dictionary_get_data(reply, "PDFData", &length), nullptr);
    // Requests on one connection are served in order: the first is answered by now, if at all.
    xpc_object_t answer = client.outcomeOf(refused);
    if (failure)
      expectRefusal(answer, failure);
    else
      EXPECT_EQ(answer, nullptr);
    return elapsed;
  }

  PagewrightScratch scratch;
  std::string valid;
};

TEST_F(PagewrightRestrictionTest, MalformedRequestsAreIgnoredAndFailingPostScriptIsRefused) {
  RecordingClient client;
  const std::string syntaxError = readFile(fixture("syntax-error.ps"));
  const std::string readsPasswords = readFile(fixture("read-passwd.ps"));
  const struct {
    const char *what;
    xpc_object_t request;
    const char *failure;
  } cases[] = {
      {"another msg", convertRequest(&valid, "render"), nullptr},
      {"no msg", convertRequest(&valid, nullptr), nullptr},
      {"no PSData", convertRequest(nullptr), "there is no PostScript to convert"},
      {"a syntax error", convertRequest(&syntaxError), "the PostScript failed with an error"},
      {"reading /etc/passwd", convertRequest(&readsPasswords),
       "the PostScript failed with an error"},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.what);
    expectRefusedThenValidAnswered(client, example.request, example.failure);
  }
}

TEST_F(PagewrightRestrictionTest, APipeCannotRunACommand) {
  RecordingClient client;
  auto marker = scratch.root() / "marker";
  std::string program = "%!PS\n(%pipe%touch " + marker.string() + ") (w) file closefile\n" + "(" +
                        marker.string() + ".direct) (w) file closefile\nshowpage\n";
  expectRefusedThenValidAnswered(client, convertRequest(&program),
                                 "the PostScript failed with an error");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(marker.string() + ".direct"));
}

TEST_F(PagewrightRestrictionTest, AnEndlessLoopIsEndedWithinTheTimeLimitAndLeavesNothingRunning) {
  // The refusal itself shows the service alive: a valid request after it would have to convert
  // within the one second too, which a loaded machine may not give it.
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "1");
  RecordingClient client;
  const std::string loop = readFile(fixture("endless-loop.ps"));
  const auto start = std::chrono::steady_clock::now();
  xpc_object_t request = convertRequest(&loop);
  expectRefusal(client.waitFor(client.send(request)),
                "the conversion passed its time limit of 1 seconds");
  xpc_release(request);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Two attempts of one second each; the margin covers a heavily loaded machine.
  EXPECT_LT(elapsed, 2s + 60s);
  std::vector<pid_t> services = servicesOf(scratch);
  ASSERT_EQ(services.size(), 1u);
  // No interpreter is left with the program: the service's children are the one it sets up ahead
  // for the next request, which waits without a program in its folder, and the process it starts
  // interpreters from.
  const std::vector<pid_t> children = childrenOf(services[0]);
  EXPECT_LE(children.size(), 2u);
  std::vector<std::filesystem::path> waitingFolders;
  for (pid_t child : children) {
    std::error_code failure;
    waitingFolders.push_back(
        std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/cwd", failure));
  }
  // Nor is a program left in the service's temporary folder: only that interpreter's folder.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.temporary())) {
    if (entry.path().filename().string().rfind("tbx-psconvert-", 0) != 0)
      continue;
    EXPECT_FALSE(std::filesystem::exists(entry.path() / "program.ps")) << entry.path();
    EXPECT_EQ(std::count(waitingFolders.begin(), waitingFolders.end(), entry.path()), 1)
        << entry.path();
  }
}

TEST_F(PagewrightRestrictionTest, AProgramThatAllocatesWithoutEndFailsAtTheMemoryLimit) {
  // A time limit far beyond the test's bound: only the memory limit can end the program soon.
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
  RecordingClient client;
  const std::string hungry = readFile(fixture("endless-memory.ps"));
  auto elapsed = expectRefusedThenValidAnswered(client, convertRequest(&hungry), "the PostScript");
  EXPECT_LT(elapsed, 120s);
}

// The private folders of interpreters in the service's temporary folder.
std::vector<std::filesystem::path> interpreterFolders(const ScratchEnvironment &scratch) {
  std::vector<std::filesystem::path> folders;
  for (const auto &entry : std::filesystem::directory_iterator(scratch.temporary()))
    if (entry.path().filename().string().rfind("tbx-psconvert-", 0) == 0)
      folders.push_back(entry.path());
  return folders;
}

// The interpreter the service sets up ahead of the next request ends with the service, however the
// service ends, and takes its folder with it.
TEST_F(PagewrightRestrictionTest, TheInterpreterSetUpAheadEndsWithTheServiceAndLeavesNoFolder) {
  // The service must still be there to be ended.
  scratch.set("TBX_XPC_IDLE_EXIT_SECONDS", "600");
  {
    RecordingClient client;
    xpc_object_t request = convertRequest(&valid);
    xpc_object_t reply = client.waitFor(client.send(request));
    xpc_release(request);
    ASSERT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
    EXPECT_NE(xpc_dictionary_get_data(reply, "PDFData", nullptr), nullptr);
  }
  std::vector<pid_t> services = servicesOf(scratch);
  ASSERT_EQ(services.size(), 1u);
  // Set up once Ghostscript has opened its output in the folder.
  bool setUp = false;
  for (int attempt = 0; attempt < 6000 && !setUp; ++attempt) {
    const auto folders = interpreterFolders(scratch);
    setUp = folders.size() == 1 && std::filesystem::exists(folders[0] / "out.pdf");
    if (!setUp)
      std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(setUp) << "no interpreter was set up ahead";
  ASSERT_EQ(kill(services[0], SIGKILL), 0);
  bool gone = false;
  for (int attempt = 0; attempt < 6000 && !gone; ++attempt) {
    gone = interpreterFolders(scratch).empty();
    if (!gone)
      std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the interpreter's folder outlived the service";
}

} // namespace
