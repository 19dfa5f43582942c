// Loading the companion bundle from a scratch plug-in bundle: version check, binding by name,
// the wrappers, the dispatch request as the bundle reads it, and release at shutdown.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/CompanionBundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A plug-in bundle in a scratch folder, with the named test companion bundle (or none) in its
// Resources folder.
class ScratchPlugin {
public:
  // A null variant leaves Resources empty, which is how the test of a missing companion bundle
  // gets its plug-in. The folders and the copy must be on disk before CFBundleCreate opens the
  // path.
  ScratchPlugin(tbx_test::ScratchEnvironment &scratch, const char *variant) {
    const fs::path bundle = scratch.root() / "VarnelFile.tbplugin";
    fs::create_directories(bundle / "Contents" / "Resources");
    if (variant != nullptr)
      fs::copy(fs::path(TBX_BUILD_DIR) / "tests" / "companion" / variant / "Vn7_Glade11020.bundle",
               bundle / "Contents" / "Resources" / "Vn7_Glade11020.bundle",
               fs::copy_options::recursive);
    // The path goes in as raw bytes with their count, and the final true marks it as a directory.
    // The URL is needed just for creating the bundle, so it is released straight after.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bundle.c_str()),
        static_cast<CFIndex>(bundle.string().size()), true);
    bundle_ = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
  }
  // The reference from CFBundleCreate belongs to this object. CFRelease must not be given null,
  // which CFBundleCreate returns when it fails.
  ~ScratchPlugin() {
    if (bundle_ != nullptr)
      CFRelease(bundle_);
  }
  // Lends the reference without retaining it: callers must not release it, and the ScratchPlugin
  // has to outlive its use.
  CFBundleRef bundle() const { return bundle_; }

private:
  CFBundleRef bundle_ = nullptr;
};

class CompanionBundle : public ::testing::Test {
protected:
  // The capturing writer goes in after the state is reset, so that what the loader logs during the
  // test can be compared.
  void SetUp() override {
    tbx_test::resetVarnelState();
    varnel::replaceSystemLogWriter(tbx_test::captureSystemLogLine);
  }
  // Unloading clears gCocoaBundle but leaves the four function pointers bound, as the first test
  // shows. They are set to null by hand here; otherwise a later test in the same process that
  // expects unbound wrappers would call into the bundle loaded earlier.
  void TearDown() override {
    varnel::unloadHelperBundles();
    varnel::gGetMoviePropertiesFn = nullptr;
    varnel::gInitDragHandlerFn = nullptr;
    varnel::gRemoveDragHandlerFn = nullptr;
    varnel::gCocoaDispatcherFn = nullptr;
    varnel::replaceSystemLogWriter(nullptr);
  }
  tbx_test::ScratchEnvironment scratch_{"UTC"};
};

// The result of CFStringGetCString is not checked. The zeroed buffer holds 2047 bytes and a
// terminator, far more than the one dispatch answer read through it.
std::string utf8Of(CFStringRef string) {
  char buffer[2048] = {};
  CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

// Version 1255 is accepted here while 1254 is refused in AnOldBundleIsRefusedAndUnloaded, so the
// two tests pin both sides of the version check.
TEST_F(CompanionBundle, ACurrentBundleBindsEveryExport) {
  ScratchPlugin plugin(scratch_, "current");
  uint32_t version = 0;
  EXPECT_EQ(varnel::loadCocoaHelperBundle(plugin.bundle(), &version), 0);
  EXPECT_EQ(version, 1255u);
  EXPECT_NE(varnel::gCocoaBundle, nullptr);
  EXPECT_NE(varnel::gGetMoviePropertiesFn, nullptr);
  EXPECT_NE(varnel::gInitDragHandlerFn, nullptr);
  EXPECT_NE(varnel::gRemoveDragHandlerFn, nullptr);
  EXPECT_NE(varnel::gCocoaDispatcherFn, nullptr);
  EXPECT_TRUE(tbx_test::capturedSystemLog().empty());

  // The address of a plain int serves for both record types. The answers 7, 70 and 3 differ, so a
  // wrapper that reached another wrapper's export would be noticed.
  int record = 0;
  EXPECT_EQ(varnel::callGetMovieProperties(
                CFSTR("/movie.mov"), reinterpret_cast<varnel::MoviePropertiesRecord *>(&record)),
            7);
  EXPECT_EQ(varnel::callInitDragHandler(nullptr,
                                        reinterpret_cast<varnel::DragHandlerInitRecord *>(&record),
                                        {1, 2, 30, 40}),
            70);
  EXPECT_EQ(varnel::callRemoveDragHandler(&record), 3);

  // Released at shutdown, the code stays loaded and the bound exports keep answering.
  varnel::unloadHelperBundles();
  EXPECT_EQ(varnel::gCocoaBundle, nullptr);
  EXPECT_EQ(varnel::callRemoveDragHandler(&record), 3);
}

TEST_F(CompanionBundle, TheDispatchRequestReachesTheBundleAsLaidOut) {
  ScratchPlugin plugin(scratch_, "current");
  uint32_t version = 0;
  ASSERT_EQ(varnel::loadCocoaHelperBundle(plugin.bundle(), &version), 0);
  varnel::CocoaDispatchRequest request;
  // Filling the request with 0xAB first proves that initCocoaRequest itself clears the image
  // field; on memory that happened to be zero the check would pass by luck. The cast to void
  // pointer tells the compiler that overwriting the whole object is intended.
  std::memset(static_cast<void *>(&request), 0xAB, sizeof request);
  varnel::initCocoaRequest(&request, 4320, "-title");
  EXPECT_EQ(request.image, nullptr);
  request.sourcePath = CFSTR("/in/movie.mov");
  request.destinationPath = CFSTR("/out/movie.mov");
  request.value = CFSTR("A title");
  // The bundle writes its answer into this mutable string. The test creates it and so must release
  // it at the end.
  request.signingText = CFStringCreateMutable(kCFAllocatorDefault, 0);
  EXPECT_EQ(varnel::callCocoaDispatcher(&request), 0);
  // The answer repeats the fields as the bundle read them: 4320 and -title came through
  // initCocoaRequest, the paths and the value were assigned directly. If the two sides disagreed
  // on an offset, a field would come back wrong.
  EXPECT_EQ(utf8Of(request.signingText),
            "code=4320 switches=-title source=/in/movie.mov destination=/out/movie.mov "
            "value=A title image=null");
  CFRelease(request.signingText);
}

// A refused bundle still reports its version, 1254, so the caller can tell what was found, but
// neither the bundle nor the dispatcher stays set.
TEST_F(CompanionBundle, AnOldBundleIsRefusedAndUnloaded) {
  ScratchPlugin plugin(scratch_, "old");
  uint32_t version = 0;
  EXPECT_EQ(varnel::loadCocoaHelperBundle(plugin.bundle(), &version), -4260);
  EXPECT_EQ(version, 1254u);
  EXPECT_EQ(varnel::gCocoaBundle, nullptr);
  EXPECT_EQ(varnel::gCocoaDispatcherFn, nullptr);
}

// Binding is all or nothing: when one export is missing, the other pointers are null as well. The
// dispatcher wrapper then answers -4235, just as it does when no bundle was ever loaded.
TEST_F(CompanionBundle, AMissingExportLeavesNothingBound) {
  ScratchPlugin plugin(scratch_, "noremover");
  uint32_t version = 0;
  EXPECT_EQ(varnel::loadCocoaHelperBundle(plugin.bundle(), &version), -200110052);
  EXPECT_EQ(varnel::gCocoaBundle, nullptr);
  EXPECT_EQ(varnel::gGetMoviePropertiesFn, nullptr);
  EXPECT_EQ(varnel::gInitDragHandlerFn, nullptr);
  EXPECT_EQ(varnel::gRemoveDragHandlerFn, nullptr);
  EXPECT_EQ(varnel::gCocoaDispatcherFn, nullptr);
  varnel::CocoaDispatchRequest request;
  varnel::initCocoaRequest(&request, 4318, "");
  EXPECT_EQ(varnel::callCocoaDispatcher(&request), -4235);
}

TEST_F(CompanionBundle, NoBundleWritesOneSystemLogLine) {
  ScratchPlugin plugin(scratch_, nullptr);
  // Starts at 7 so that the 0 expected below must have been written by the loader.
  uint32_t version = 7;
  EXPECT_EQ(varnel::loadCocoaHelperBundle(plugin.bundle(), &version), -4258);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(tbx_test::capturedSystemLog(),
            std::vector<std::string>{"Varnel File Plug-in: Could not load Cocoa bundle"});
}

// With no function bound, the wrappers answer -4235 even for null records and views, so callers
// need not check for the bundle first.
TEST_F(CompanionBundle, UnboundWrappersAnswerWithoutACall) {
  varnel::CocoaDispatchRequest request;
  varnel::initCocoaRequest(&request, 4284, "");
  EXPECT_EQ(varnel::callCocoaDispatcher(&request), -4235);
  EXPECT_EQ(varnel::callGetMovieProperties(CFSTR("/x"), nullptr), -4235);
  EXPECT_EQ(varnel::callInitDragHandler(nullptr, nullptr, {0, 0, 1, 1}), -4235);
  EXPECT_EQ(varnel::callRemoveDragHandler(nullptr), -4235);
  // A non-null start value shows that a failed lookup writes null to the output and does not leave
  // the old pointer there.
  void *function = reinterpret_cast<void *>(1);
  EXPECT_EQ(varnel::getBundleFunction(nullptr, "Vn7Bundle_VersionFunc", &function), -50);
  EXPECT_EQ(function, nullptr);
}

TEST_F(CompanionBundle, TheSystemVersionDecidesWhetherTheBundleIsLoaded) {
  ScratchPlugin plugin(scratch_, "current");
  TbExternCallBlock block{};
  block.pluginBundle = plugin.bundle();
  // The global points at a local block, so it must be set back to null before this test returns.
  varnel::gCallBlock = &block;
  for (const auto &[system, loaded] :
       std::vector<std::pair<std::string, bool>>{{"10.6", false}, {"10.7", true}, {"11.0", true}}) {
    scratch_.set("TBX_SYSTEM_VERSION", system);
    uint32_t version = 99;
    EXPECT_EQ(varnel::loadHelperBundles(&version), 0);
    // On 10.6 the call still returns 0 and reports version 0: a system that is too old counts as
    // having no bundle, not as an error. From 10.7 on the bundle is loaded and reports 1255.
    EXPECT_EQ(version, loaded ? 1255u : 0u) << system;
    EXPECT_EQ(varnel::gCocoaBundle != nullptr, loaded) << system;
    // Unloading in each round makes gCocoaBundle null again, so the next round's check reflects
    // its own load.
    varnel::unloadHelperBundles();
  }
  varnel::gCallBlock = nullptr;
}

} // namespace
