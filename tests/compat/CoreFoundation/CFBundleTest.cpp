// CFBundle: bundle folders, the main bundle, identifiers, resources, localized strings and
// executables loaded with their own symbols.
#include "CFTestSupport.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

using cf_test::makeString;
using cf_test::Owned;
using cf_test::utf8;

// The program exports the same name as the test bundle.
extern "C" __attribute__((visibility("default"), used)) const char *cfTestWhoAmI() {
  return "host";
}

namespace {

// The caller owns the returned reference and wraps it in Owned; text and url serve the call and go
// when the function ends. A folder that does not exist gives null, which OneObjectPerFolder relies
// on.
CFBundleRef bundleAt(const std::string &path) {
  Owned text(makeString(path));
  Owned url(CFURLCreateWithFileSystemPath(nullptr, text.get(), kCFURLPOSIXPathStyle, true));
  return CFBundleCreate(nullptr, url.get());
}

// The characters are copied into a std::string before path is destroyed, so the result outlives
// the copied CFString. The url stays the caller's to release.
std::string pathOf(CFURLRef url) {
  Owned path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
  return utf8(path.get());
}

TEST(CFBundle, ReadsInfoPlistAndFindsResources) {
  Owned bundle(bundleAt(CF_TEST_BUNDLE_PATH));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(utf8(CFBundleGetIdentifier(bundle.get())), "com.example.cftest");
  EXPECT_EQ(CFBundleGetVersionNumber(bundle.get()), 7u);
  Owned resources(CFBundleCopyResourcesDirectoryURL(bundle.get()));
  EXPECT_EQ(pathOf(resources.get()), std::string(CF_TEST_BUNDLE_PATH) + "/Contents/Resources");
  Owned resource(CFBundleCopyResourceURL(bundle.get(), CFSTR("data"), CFSTR("txt"), nullptr));
  ASSERT_TRUE(resource);
  EXPECT_EQ(pathOf(resource.get()),
            std::string(CF_TEST_BUNDLE_PATH) + "/Contents/Resources/data.txt");
  EXPECT_FALSE(
      Owned(CFBundleCopyResourceURL(bundle.get(), CFSTR("missing"), CFSTR("txt"), nullptr)));
  // From Contents/Resources this name would lead to Contents/Info.plist, so null here shows that a
  // resource name cannot climb out of the resources folder.
  EXPECT_FALSE(
      Owned(CFBundleCopyResourceURL(bundle.get(), CFSTR("../Info"), CFSTR("plist"), nullptr)));
  Owned executable(CFBundleCopyExecutableURL(bundle.get()));
  EXPECT_EQ(pathOf(executable.get()),
            std::string(CF_TEST_BUNDLE_PATH) + "/Contents/MacOS/CFTestBundle");
}

TEST(CFBundle, OneObjectPerFolder) {
  Owned first(bundleAt(CF_TEST_BUNDLE_PATH));
  // The trailing slash makes a different spelling of the same folder. Both references are held at
  // once, so the pointer comparison is between two live objects.
  Owned second(bundleAt(std::string(CF_TEST_BUNDLE_PATH) + "/"));
  EXPECT_EQ(first.get(), second.get());
  EXPECT_FALSE(Owned(bundleAt("/nonexistent/Nothing.bundle")));
}

TEST(CFBundle, FunctionPointersComeFromTheBundleEvenWhenTheProgramExportsTheSameName) {
  Owned bundle(bundleAt(CF_TEST_BUNDLE_PATH));
  // Loading comes first because the next check and the lookups below depend on it; a failed load
  // ends the test here.
  ASSERT_TRUE(CFBundleLoadExecutable(bundle.get()));
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle.get()));
  using WhoAmI = const char *(*)();
  auto whoAmI = reinterpret_cast<WhoAmI>(
      CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("cfTestWhoAmI")));
  ASSERT_NE(whoAmI, nullptr);
  // The two functions differ in the text they return, so the answer tells which one the lookup
  // reached.
  EXPECT_STREQ(whoAmI(), "bundle");
  // The direct call still reaches the program's own function, so loading the bundle did not take
  // the name over.
  EXPECT_STREQ(cfTestWhoAmI(), "host");
  // Names the bundle does not define itself are not taken from the program or libraries.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("CFRetain")), nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("noSuchFunction")), nullptr);

  // The bundle finds itself by its identifier from inside.
  using OwnBundle = CFBundleRef (*)();
  auto ownBundle = reinterpret_cast<OwnBundle>(
      CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("cfTestOwnBundle")));
  ASSERT_NE(ownBundle, nullptr);
  // This compares object identity: code running inside the bundle gets the very object the test
  // holds, not a second one for the same folder. Neither this result nor the next one is released,
  // as both are borrowed.
  EXPECT_EQ(ownBundle(), bundle.get());
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.cftest")), bundle.get());

  // After this, whoAmI and ownBundle must not be called, as the code they point to may no longer
  // be mapped.
  CFBundleUnloadExecutable(bundle.get());
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle.get()));

  // Loaded by the host itself, the executable counts as loaded.
  void *hostHandle =
      dlopen(CF_TEST_BUNDLE_PATH "/Contents/MacOS/CFTestBundle", RTLD_NOW | RTLD_LOCAL);
  // The bundle object took no part in this load, so a flag set by CFBundleLoadExecutable would
  // miss it; the answer has to reflect what the dynamic loader holds.
  ASSERT_NE(hostHandle, nullptr);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle.get()));
  // With the load above undone and the bundle's own given up earlier, nothing keeps the executable
  // open, and the answer turns false again.
  dlclose(hostHandle);
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle.get()));
}

TEST(CFBundle, TheMainBundleIsTheProgramsFolder) {
  // A Get function lends its reference, so main is not wrapped in Owned; releasing it would upset
  // the shared object.
  CFBundleRef main = CFBundleGetMainBundle();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, CFBundleGetMainBundle());
  Owned url(CFBundleCopyBundleURL(main));
  char executable[4096];
  // readlink adds no terminating zero, so the text is built from the returned length. The check
  // for a positive length must come before the cast to size_t, which would turn -1 into a huge
  // size.
  ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  ASSERT_GT(length, 0);
  std::string folder(executable, static_cast<size_t>(length));
  // Cuts from the last slash on, so "/build/run" becomes "/build", the form without a trailing
  // slash that pathOf gives.
  folder.erase(folder.rfind('/'));
  EXPECT_EQ(pathOf(url.get()), folder);
  EXPECT_NE(CFBundleGetFunctionPointerForName(main, CFSTR("cfTestWhoAmI")), nullptr);
}

TEST(CFBundle, LocalizedStringsFollowTheLanguageAndFallBackToTheKey) {
  tbx_test::ScratchEnvironment scratch;
  std::string folder = (scratch.root() / "Strings.bundle").string();
  tbx_test::writeFile(folder + "/Contents/Info.plist",
                      "<plist><dict><key>CFBundleIdentifier</key><string>com.example.strings"
                      "</string></dict></plist>");
  // UTF-16 with a byte-order mark, as the platform's tools write them.
  std::string utf16 = std::string("\xFF\xFE", 2);
  // Writes the low byte first, to match the FF FE mark: "ü", U+00FC, becomes FC 00. The text also
  // covers a comment and an unquoted key and value.
  for (char16_t unit : std::u16string(u"\"Greeting\" = \"Grüß dich\"; /* c */ Bare = word;\n"))
    utf16 += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  tbx_test::writeFile(folder + "/Contents/Resources/Localizable.strings", utf16);
  // The table Other exists twice with different values, so the result shows whether the German
  // folder was preferred over the plain one.
  tbx_test::writeFile(folder + "/Contents/Resources/de.lproj/Other.strings",
                      "\"Greeting\" = \"Hallo\";");
  tbx_test::writeFile(folder + "/Contents/Resources/Other.strings", "\"Greeting\" = \"Hello\";");
  // By the gettext convention LANGUAGE outranks LC_ALL, so a value from the developer's session
  // has to be emptied for de_DE to decide.
  scratch.set("LANGUAGE", "");
  scratch.set("LC_ALL", "de_DE.UTF-8");
  Owned bundle(bundleAt(folder));
  ASSERT_TRUE(bundle);
  // A null table name means Localizable. That table has no version in de.lproj, so the one
  // directly in Resources answers.
  Owned greeting(CFBundleCopyLocalizedString(bundle.get(), CFSTR("Greeting"), nullptr, nullptr));
  EXPECT_EQ(utf8(greeting.get()), "Grüß dich");
  Owned bare(CFBundleCopyLocalizedString(bundle.get(), CFSTR("Bare"), nullptr, nullptr));
  EXPECT_EQ(utf8(bare.get()), "word");
  Owned german(
      CFBundleCopyLocalizedString(bundle.get(), CFSTR("Greeting"), nullptr, CFSTR("Other")));
  EXPECT_EQ(utf8(german.get()), "Hallo");
  // A missing key gives the caller's default value if there is one; the next call passes null and
  // gets the key itself.
  Owned missing(
      CFBundleCopyLocalizedString(bundle.get(), CFSTR("Missing"), CFSTR("Fallback"), nullptr));
  EXPECT_EQ(utf8(missing.get()), "Fallback");
  Owned key(CFBundleCopyLocalizedString(bundle.get(), CFSTR("Missing"), nullptr, nullptr));
  EXPECT_EQ(utf8(key.get()), "Missing");
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.strings")), bundle.get());
}

TEST(CFBundle, ABundleWithoutExecutableFailsToLoadWithAnError) {
  tbx_test::ScratchEnvironment scratch;
  std::string folder = (scratch.root() / "Empty.bundle").string();
  // The empty dictionary names no executable and the folder holds none. Creating the bundle still
  // succeeds, so the failure shows up at the load.
  tbx_test::writeFile(folder + "/Contents/Info.plist", "<plist><dict/></plist>");
  Owned bundle(bundleAt(folder));
  ASSERT_TRUE(bundle);
  CFErrorRef error = nullptr;
  EXPECT_FALSE(CFBundleLoadExecutableAndReturnError(bundle.get(), &error));
  // The failed load hands over an error that the caller owns. It is released below, once its
  // description has been copied.
  ASSERT_NE(error, nullptr);
  Owned description(CFErrorCopyDescription(error));
  EXPECT_NE(utf8(description.get()).find("Empty.bundle"), std::string::npos);
  CFRelease(error);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("anything")), nullptr);
}

} // namespace
