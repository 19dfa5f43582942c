// Requests the real Pagewright.xpc must not answer, each followed on the same connection by a
// valid request it must answer: bad commands, missing data, failing PostScript, programs that
// reach for files or pipes, and programs that never end or never stop allocating.
#include "PagewrightTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <thread>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;

// The Pagewright processes started for this scratch environment (found by their TMPDIR).
std::vector<pid_t> servicesOf(const ScratchEnvironment &scratch) {
  std::vector<pid_t> pids;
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
        pids.push_back(std::stoi(name));
  }
  return pids;
}

std::string childrenOf(pid_t pid) {
  std::string children;
  std::error_code failure;
  for (const auto &task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failure)) {
    std::ifstream list(task.path() / "children");
    std::string line;
    std::getline(list, line);
    children += line;
  }
  return children;
}

class PagewrightRestrictionTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "1");
    scratch.set("TBX_PS_CONVERSION_MEMORY_LIMIT_MB", "256");
    valid = readFile(fixture("box.eps"));
  }
  // Sends request, then a valid one; the valid one is answered with PDF, request is not.
  // Answers how long the pair took.
  std::chrono::steady_clock::duration expectOnlyTheValidOneAnswered(RecordingClient &client,
                                                                    xpc_object_t request) {
    auto start = std::chrono::steady_clock::now();
    int unanswered = client.send(request);
    xpc_object_t validRequest = convertRequest(&valid);
    xpc_object_t reply = client.waitFor(client.send(validRequest));
    auto elapsed = std::chrono::steady_clock::now() - start;
    xpc_release(validRequest);
    xpc_release(request);
    EXPECT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
    size_t length = 0;
    EXPECT_NE(xpc_dictionary_get_data(reply, "PDFData", &length), nullptr);
    EXPECT_EQ(client.outcomeOf(unanswered), nullptr);
    return elapsed;
  }

  PagewrightScratch scratch;
  std::string valid;
};

TEST_F(PagewrightRestrictionTest, MalformedRequestsAndFailingPostScriptGetNoReply) {
  RecordingClient client;
  const std::string syntaxError = readFile(fixture("syntax-error.ps"));
  const std::string readsPasswords = readFile(fixture("read-passwd.ps"));
  const struct {
    const char *what;
    xpc_object_t request;
  } cases[] = {
      {"another msg", convertRequest(&valid, "render")},
      {"no msg", convertRequest(&valid, nullptr)},
      {"no PSData", convertRequest(nullptr)},
      {"a syntax error", convertRequest(&syntaxError)},
      {"reading /etc/passwd", convertRequest(&readsPasswords)},
  };
  for (const auto &example : cases) {
    SCOPED_TRACE(example.what);
    expectOnlyTheValidOneAnswered(client, example.request);
  }
}

TEST_F(PagewrightRestrictionTest, APipeCannotRunACommand) {
  RecordingClient client;
  auto marker = scratch.root() / "marker";
  std::string program = "%!PS\n(%pipe%touch " + marker.string() + ") (w) file closefile\n" + "(" +
                        marker.string() + ".direct) (w) file closefile\nshowpage\n";
  expectOnlyTheValidOneAnswered(client, convertRequest(&program));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(marker.string() + ".direct"));
}

TEST_F(PagewrightRestrictionTest, AnEndlessLoopIsEndedWithinTheTimeLimitAndLeavesNothingRunning) {
  RecordingClient client;
  const std::string loop = readFile(fixture("endless-loop.ps"));
  auto elapsed = expectOnlyTheValidOneAnswered(client, convertRequest(&loop));
  // Two attempts of one second each; the margin covers a heavily loaded machine.
  EXPECT_LT(elapsed, 2s + 60s);
  std::vector<pid_t> services = servicesOf(scratch);
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(childrenOf(services[0]).find_first_not_of(' '), std::string::npos);
  // Nothing is left in the service's temporary folder either.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.temporary()))
    EXPECT_EQ(entry.path().filename().string().rfind("tbx-psconvert-", 0), std::string::npos)
        << entry.path();
}

TEST_F(PagewrightRestrictionTest, AProgramThatAllocatesWithoutEndFailsAtTheMemoryLimit) {
  // A time limit far beyond the test's bound: only the memory limit can end the program soon.
  scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "300");
  RecordingClient client;
  const std::string hungry = readFile(fixture("endless-memory.ps"));
  auto elapsed = expectOnlyTheValidOneAnswered(client, convertRequest(&hungry));
  EXPECT_LT(elapsed, 120s);
}

} // namespace
