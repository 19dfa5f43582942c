// A service killed while it converts leaves no copy of the document behind: the process its
// interpreters are started from removes their folders once they have ended with it, and what a
// service killed together with every process it started left, the next service removes as it
// starts. The conversion is stopped where the kill should find it by a program that never ends;
// this process adopts the service's processes once they are orphaned, so that it can wait for
// every one of them to be gone.
#include "PagewrightTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;

const std::string kDocumentMark = "the document of a killed conversion";
// The time limit lies far beyond the test: only the kill ends it.
const std::string kEndlessDocument = "%!PS\n% " + kDocumentMark + "\n{ } loop\n";

// The folders under temporary holding a file with the document in it.
std::vector<std::filesystem::path>
foldersHoldingTheDocument(const std::filesystem::path &temporary) {
  std::vector<std::filesystem::path> found;
  for (const auto &folder : std::filesystem::directory_iterator(temporary)) {
    if (!folder.is_directory())
      continue;
    for (const auto &file : std::filesystem::directory_iterator(folder.path()))
      if (file.is_regular_file() && readFile(file.path()).find(kDocumentMark) != std::string::npos)
        found.push_back(folder.path());
  }
  return found;
}

// The conversions' private folders under temporary.
std::vector<std::filesystem::path> conversionFolders(const std::filesystem::path &temporary) {
  std::vector<std::filesystem::path> found;
  for (const auto &entry : std::filesystem::directory_iterator(temporary))
    if (entry.path().filename().string().rfind("tbx-psconvert-", 0) == 0)
      found.push_back(entry.path());
  return found;
}

// Whether the process has taken its program: its processor limit is set then, after it was bound
// to end with its service.
bool runsItsProgram(pid_t interpreter) {
  std::ifstream limits("/proc/" + std::to_string(interpreter) + "/limits");
  for (std::string line; std::getline(limits, line);)
    if (line.rfind("Max cpu time", 0) == 0)
      return line.find("unlimited") == std::string::npos;
  return false;
}

// The service among this process's children whose interpreter runs the endless document, once it
// runs it; -1 when that is not within two minutes.
pid_t waitForTheServiceConverting(const std::filesystem::path &temporary) {
  for (int attempt = 0; attempt < 12000; ++attempt) {
    for (pid_t service : childrenOf(getpid())) {
      for (pid_t interpreter : childrenOf(service)) {
        std::error_code gone;
        const auto folder =
            std::filesystem::read_symlink("/proc/" + std::to_string(interpreter) + "/cwd", gone);
        if (!gone && folder.parent_path() == temporary &&
            std::filesystem::exists(folder / "program.ps", gone) &&
            readFile(folder / "program.ps") == kEndlessDocument && runsItsProgram(interpreter))
          return service;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

// Waits until the killed service and the processes it left to this one have ended; others are
// this process's children that are not the service's. False when one is still there after two
// minutes.
bool waitForTheKilledService(const std::vector<pid_t> &others) {
  for (int attempt = 0; attempt < 12000; ++attempt) {
    bool left = false;
    for (pid_t child : childrenOf(getpid()))
      if (std::find(others.begin(), others.end(), child) == others.end() &&
          waitpid(child, nullptr, WNOHANG) != child)
        left = true;
    if (!left)
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Converts a page through the service, starting one when none runs.
void convertAPage() {
  RecordingClient client;
  const std::string page = readFile(fixture("page.ps"));
  xpc_object_t request = convertRequest(&page);
  xpc_object_t reply = client.waitFor(client.send(request));
  xpc_release(request);
  ASSERT_EQ(xpc_get_type(reply), XPC_TYPE_DICTIONARY);
  EXPECT_NE(xpc_dictionary_get_data(reply, "PDFData", nullptr), nullptr);
}

TEST(PagewrightKilledService, NoCopyOfTheDocumentOutlivesAKilledConversion) {
  const struct {
    const char *name;
    bool everyProcessKilled;
  } ways[] = {
      {"the service alone", false},
      {"the service and every process it started, together", true},
  };
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    PagewrightScratch scratch;
    scratch.set("TBX_PS_CONVERSION_TIME_LIMIT", "600");
    const std::filesystem::path temporary = scratch.temporary();

    auto client = std::make_unique<RecordingClient>();
    xpc_object_t request = convertRequest(&kEndlessDocument);
    client->send(request);
    xpc_release(request);
    const pid_t service = waitForTheServiceConverting(temporary);
    ASSERT_GT(service, 0) << "the endless document did not start converting";
    std::vector<pid_t> others = childrenOf(getpid());
    std::erase(others, service);

    if (way.everyProcessKilled) {
      // Stopped first, the service cannot see its interpreter end and remove the folder itself;
      // the starter and the interpreters go before it.
      ASSERT_EQ(kill(service, SIGSTOP), 0);
      ASSERT_EQ(waitpid(service, nullptr, WUNTRACED), service);
      for (pid_t started : childrenOf(service))
        kill(started, SIGKILL);
    }
    ASSERT_EQ(kill(service, SIGKILL), 0);
    ASSERT_TRUE(waitForTheKilledService(others))
        << "a process of the killed service is still there";
    client.reset();
    if (way.everyProcessKilled)
      EXPECT_EQ(foldersHoldingTheDocument(temporary).size(), 1u);
    else
      EXPECT_EQ(conversionFolders(temporary), std::vector<std::filesystem::path>{})
          << "the killed service left a folder";

    convertAPage();
    EXPECT_EQ(foldersHoldingTheDocument(temporary), std::vector<std::filesystem::path>{});
  }
}

} // namespace
