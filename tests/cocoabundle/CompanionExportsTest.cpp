// The shipped companion bundle bound by the plug-in's own loader, and its exports and request
// router answered through the plug-in's wrappers.
#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/LogFiles.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binds the built plug-in's companion bundle once for the whole suite and calls it through the
// plug-in's wrappers. SetUpTestSuite leaves the bundle, the load result and the version in static
// members, and the tests read those or go through the bound dispatcher and exports. The log writer
// is a plain function pointer that can carry no state, so the captured lines collect in this
// file-level vector.
std::vector<std::string> systemLog;
void captureSystemLog(const char *line) {
  systemLog.emplace_back(line);
}

std::string utf8Of(CFStringRef string) {
  char buffer[1024] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

// The shipped plug-in's bundle folder, with the companion bundle in its Resources, as the
// plug-in's loader finds it.
class ShippedCompanionBundle : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    systemLog.clear();
    // Installed before the load, so that lines written while the bundle is being bound are
    // captured too; the first test expects none.
    varnel::replaceSystemLogWriter(captureSystemLog);
    const fs::path plugin = fs::path(TBX_BUILD_DIR) / "plugins" / "VarnelFile.tbplugin";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(plugin.c_str()),
        static_cast<CFIndex>(plugin.string().size()), true);
    plugin_ = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    loaded_ = varnel::loadCocoaHelperBundle(plugin_, &version_);
  }
  static void TearDownTestSuite() {
    // The companion goes before the plug-in bundle it was found through, and the log capture is
    // taken away last, so it still covers the unloading.
    varnel::unloadHelperBundles();
    if (plugin_ != nullptr)
      CFRelease(plugin_);
    varnel::replaceSystemLogWriter(nullptr);
  }

  // Each call starts from a newly initialised request, so no field carries over from one case to
  // the next. A null path or text is passed on as it is, which the table of cases relies on.
  static int32_t dispatch(int32_t code, CFStringRef path, CFMutableStringRef text) {
    varnel::CocoaDispatchRequest request;
    varnel::initCocoaRequest(&request, code, "");
    request.sourcePath = path;
    request.signingText = text;
    return varnel::callCocoaDispatcher(&request);
  }

  static CFBundleRef plugin_;
  static int32_t loaded_;
  static uint32_t version_;
};

CFBundleRef ShippedCompanionBundle::plugin_ = nullptr;
// Starts at -1 so that a load that never ran can't be mistaken for the 0 of a successful one.
int32_t ShippedCompanionBundle::loaded_ = -1;
uint32_t ShippedCompanionBundle::version_ = 0;

TEST_F(ShippedCompanionBundle, BindsWithItsVersionAndLogsNothing) {
  ASSERT_NE(plugin_, nullptr);
  EXPECT_EQ(loaded_, 0);
  EXPECT_EQ(version_, 1255u);
  EXPECT_NE(varnel::gCocoaDispatcherFn, nullptr);
  EXPECT_TRUE(systemLog.empty());
}

TEST_F(ShippedCompanionBundle, TheRouterAnswersByRequestCode) {
  CFMutableStringRef text = CFStringCreateMutable(kCFAllocatorDefault, 0);
  EXPECT_EQ(varnel::gCocoaDispatcherFn(nullptr), -50);
  // A null path or null text gives -50 and an empty path -43: 4318 with "" and a text is -43, but
  // with "/bin/sh" and no text it is -50. Codes such as 4320 and 7320 give -50 even with both
  // arguments present.
  const struct {
    int32_t code;
    CFStringRef path;
    bool withText;
    int32_t expected;
  } cases[] = {
      {0, CFSTR("/bin/sh"), true, -50},     {4285, CFSTR("/bin/sh"), true, -50},
      {7284, CFSTR("/bin/sh"), true, -50},  {4318, nullptr, true, -50},
      {4318, CFSTR("/bin/sh"), false, -50}, {4318, CFSTR(""), true, -43},
      {4284, CFSTR("/m.mov"), true, -2003}, {4284, CFSTR(""), true, -43},
      {4284, nullptr, true, -50},           {4320, CFSTR("/m.mov"), true, -50},
      {7320, CFSTR("/m.mov"), true, -50},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.code);
    EXPECT_EQ(dispatch(entry.code, entry.path, entry.withText ? text : nullptr), entry.expected);
  }
  // The cases share one string, so this single check shows that none of the refused requests wrote
  // to it.
  EXPECT_EQ(CFStringGetLength(text), 0);
  // A path that doesn't exist is no error for 4318: the call returns 0 and the answer is in the
  // text.
  EXPECT_EQ(dispatch(4318, CFSTR("/nonexistent/tool"), text), 0);
  EXPECT_EQ(utf8Of(text), "Sign status: Not signed, no code signing information found.");
  CFRelease(text);
}

TEST_F(ShippedCompanionBundle, TheDirectExportsCheckTheirArguments) {
  varnel::MoviePropertiesRecord movie{};
  EXPECT_EQ(varnel::callGetMovieProperties(nullptr, &movie), -50);
  EXPECT_EQ(varnel::callGetMovieProperties(CFSTR("/m.mov"), nullptr), -50);
  EXPECT_EQ(varnel::callGetMovieProperties(CFSTR("/m.mov"), &movie), 0);
  EXPECT_EQ(varnel::callGetMovieProperties(CFSTR(""), &movie), -43);
  EXPECT_EQ(varnel::callRemoveDragHandler(nullptr), 0);
  varnel::DragHandlerInitRecord drag{};
  // No host document window in this process.
  EXPECT_EQ(varnel::callInitDragHandler(nullptr, &drag, {0, 0, 100, 100}), -5600);
  // The same call with a record gives -5600, so a missing record is refused before the missing
  // window matters.
  EXPECT_EQ(varnel::callInitDragHandler(nullptr, nullptr, {0, 0, 100, 100}), -50);
  EXPECT_EQ(drag.dropZoneView, nullptr);
}

} // namespace
