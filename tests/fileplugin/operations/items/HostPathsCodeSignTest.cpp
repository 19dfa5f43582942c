// VnFile_GetPathTo against the main bundle's location, the File Manager feature check over the
// Gestalt settings, VnFile_GetCodeSignInfo through a recording companion dispatcher, and the
// obsolete path functions.
#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/items/CodeSignInfo.h"
#include "fileplugin/operations/items/HostPaths.h"
#include "fileplugin/operations/items/ObsoletePaths.h"
#include "tests/fileplugin/support/DirectCall.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using tbx_test::callDirectly;
using tbx_test::hfsOf;

// Checks the path, feature-flag and code-signing functions, through the linked plug-in or by
// calling an implementation directly with short parameter lists. For signing, gCocoaDispatcherFn
// is pointed at recordingDispatcher, which notes the request in the file-wide seen, appends a
// prepared text and returns a prepared code. A test therefore resets and loads seen before each
// call and compares it with the plug-in's answer afterwards. utf8Of spells out a null string, so
// that a missing string is not mistaken for an empty one.
std::string utf8Of(CFStringRef string) {
  if (!string)
    return "<null>";
  char buffer[4096] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

// What the recording dispatcher saw of the last request, and what it answers.
struct SeenRequest {
  int32_t code = 0;
  std::string switches, sourcePath, signingTextBefore;
  bool otherFieldsEmpty = false;
  // Set by the test before the call, as is appended; the other fields are filled in by the
  // dispatcher.
  int32_t answer = 0;
  std::string appended;
  CFMutableStringRef signingText = nullptr;
};
SeenRequest seen;

// Copies the switches and texts instead of keeping pointers, so the test can read them after the
// call. signingTextBefore has to be taken before the append, or it would hold the answer as well.
int32_t recordingDispatcher(CocoaDispatchRequest *request) {
  seen.code = request->code;
  seen.switches = request->switches ? request->switches : "<null>";
  seen.sourcePath = utf8Of(request->sourcePath);
  seen.signingTextBefore = utf8Of(request->signingText);
  seen.signingText = request->signingText;
  // Keeps the string alive once the plug-in has released it; without this reference the retain
  // count checked later would be read from a freed object. The test releases it through seen.
  CFRetain(request->signingText);
  seen.otherFieldsEmpty =
      request->zero == 0 && !request->destinationPath && !request->value && !request->image;
  CFStringRef text =
      CFStringCreateWithCString(nullptr, seen.appended.c_str(), kCFStringEncodingUTF8);
  CFStringAppend(request->signingText, text);
  CFRelease(text);
  return seen.answer;
}

class HostPathsCodeSignTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(HostPathsCodeSignTest, PathsOfTheHostApplication) {
  tbx_test::LinkedVarnelPlugin plugin;
  // The host here is the test program; the main bundle is the folder that holds it.
  char executable[PATH_MAX] = {};
  // readlink adds no terminating zero; the zeroed buffer and the one byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
  const fs::path bundle = fs::path(executable).parent_path();
  // For a program at /x/bin/tests, the application is the HFS path of /x/bin and the folder that
  // of /x, each with a final colon.
  const std::string application = hfsOf(bundle) + ":";
  const std::string folder = hfsOf(bundle.parent_path()) + ":";
  struct Case {
    std::vector<std::string> parameters;
    std::string expected;
  };
  // The keyword is matched without regard to case and with dashes around it, but two keywords
  // together are refused with -50. For currentFileName an empty second or third parameter gives
  // -50, while both filled in give -4215.
  const std::vector<Case> cases = {
      {{"currentApplication"}, application},
      {{"currentapplication"}, application},
      {{"currentAppFolder"}, folder},
      {{"-currentAppFolder-"}, folder},
      {{"currentApplication currentAppFolder"}, "$$-50"},
      {{""}, "$$-50"},
      {{"currentApplication -ReturnFSSpec"}, "$$-4266"},
      {{"currentFileName", "name", "12"}, "$$-4215"},
      {{"currentFileName", "", "12"}, "$$-50"},
      {{"currentFileName", "name", ""}, "$$-50"},
      {{"currentFileName"}, "$$-50"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(plugin.call("VnFile_GetPathTo", item.parameters), item.expected)
        << item.parameters[0];
  EXPECT_EQ(callDirectly(getPathToImpl, 4243, {}), "$$-50");
}

TEST_F(HostPathsCodeSignTest, FileManagerFeaturesFollowGestalt) {
  struct Case {
    const char *attributes;
    const char *version;
    bool expected;
  };
  // The cases fit a rule of two conditions: the value 4 is present in the attributes and the
  // version is at least 0x0120. 0x4 with 0x011F fails by one version step, 0x3 with 0x0200 lacks
  // the 4, and empty settings count as having the features.
  const Case cases[] = {
      {"", "", true},           {"4", "0x0120", true},   {"0x4", "0x011F", false},
      {"0x3", "0x0200", false}, {"0x7", "0x0121", true},
  };
  for (const Case &item : cases) {
    environment.set("TBX_GESTALT_FS_ATTRIBUTES", item.attributes);
    environment.set("TBX_GESTALT_FSM_VERSION", item.version);
    // Starting from the opposite value proves that the detection wrote the flag.
    gFileManagerFeatures = !item.expected;
    detectFileManagerFeatures();
    EXPECT_EQ(gFileManagerFeatures, item.expected) << item.attributes << " " << item.version;
  }
  // Neither value changes an answer.
  tbx_test::LinkedVarnelPlugin plugin;
  const std::string answer = plugin.call("VnFile_GetPathTo", {"currentAppFolder"});
  gFileManagerFeatures = !gFileManagerFeatures;
  EXPECT_EQ(plugin.call("VnFile_GetPathTo", {"currentAppFolder"}), answer);
}

TEST_F(HostPathsCodeSignTest, CodeSignInfoIsAskedOfTheCompanionBundle) {
  tbx_test::LinkedVarnelPlugin plugin;
  const fs::path tool = root / "signed tool";
  tbx_test::writeFile(tool, "#!/bin/sh\n");
  // Put back at the end, because the pointer is shared with whatever runs later in the process.
  const CocoaDispatcherFunction bound = gCocoaDispatcherFn;
  gCocoaDispatcherFn = recordingDispatcher;
  struct Case {
    int32_t answer;
    const char *appended;
    const char *expected;
  };
  // With a zero code the appended text is the answer, even when it is empty; with -67062 the
  // number is the answer and the text "partial" is dropped.
  const Case cases[] = {
      {0, "Sign status: Not signed, no code signing information found.",
       "Sign status: Not signed, no code signing information found."},
      {0, "", ""},
      {-67062, "partial", "$$-67062"},
  };
  for (const Case &item : cases) {
    seen = SeenRequest{};
    seen.answer = item.answer;
    seen.appended = item.appended;
    EXPECT_EQ(plugin.call("VnFile_GetCodeSignInfo", {"-HasValidCodeSign", hfsOf(tool)}),
              item.expected);
    EXPECT_EQ(seen.code, 4318);
    EXPECT_EQ(seen.switches, "-HasValidCodeSign");
    EXPECT_EQ(seen.sourcePath, tool.string());
    EXPECT_EQ(seen.signingTextBefore, "");
    EXPECT_TRUE(seen.otherFieldsEmpty);
    // The plug-in let go of its string: only the recorder's reference is left.
    ASSERT_NE(seen.signingText, nullptr);
    EXPECT_EQ(CFGetRetainCount(seen.signingText), 1);
    CFRelease(seen.signingText);
  }
  // After this reset, a code of 0 shows that neither a missing file nor a short parameter list
  // reaches the dispatcher.
  seen = SeenRequest{};
  EXPECT_EQ(plugin.call("VnFile_GetCodeSignInfo", {"", hfsOf(root / "missing")}), "$$-43");
  EXPECT_EQ(callDirectly(getCodeSignInfoImpl, 4318, {""}), "$$-50");
  EXPECT_EQ(seen.code, 0);
  gCocoaDispatcherFn = nullptr;
  EXPECT_EQ(plugin.call("VnFile_GetCodeSignInfo", {"", hfsOf(tool)}), "$$-4235");
  gCocoaDispatcherFn = bound;
}

TEST_F(HostPathsCodeSignTest, ObsoleteFunctionsAlwaysAnswerTheirError) {
  tbx_test::LinkedVarnelPlugin plugin;
  const std::vector<std::vector<std::string>> parameterLists = {{"", "Macintosh HD:"},
                                                                {"-x", "anything"}};
  for (const auto &parameters : parameterLists) {
    EXPECT_EQ(plugin.call("VnFile_FileSpecToFullPath", parameters), "$$-4266");
    EXPECT_EQ(plugin.call("VnFile_FullPathToFileSpec", parameters), "$$-4266");
    EXPECT_EQ(plugin.call("VnFile_ReferenceToClip", parameters), "$$-4221");
  }
  EXPECT_EQ(plugin.call("VnFile_ReferenceToClip", {"", "Macintosh HD:", "Data.tbx"}), "$$-4221");
  // Even short parameter lists get the function's own code here, not the -50 seen elsewhere.
  EXPECT_EQ(callDirectly(fileSpecToFullPathImpl, 4220, {""}), "$$-4266");
  EXPECT_EQ(callDirectly(fullPathToFileSpecImpl, 4222, {}), "$$-4266");
  EXPECT_EQ(callDirectly(referenceToClipImpl, 4263, {}), "$$-4221");
}

} // namespace
