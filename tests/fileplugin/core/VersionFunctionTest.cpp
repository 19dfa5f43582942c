// VnFile_Version: version texts and numbers, plug-in information, install path, session id and
// the settings switches.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/VersionFunction.h"

#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <regex>

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedVarnelPlugin;

// All switches go in as one text parameter, as a calculation would pass them.
std::string version(LinkedVarnelPlugin &plugin, const std::string &switches) {
  return plugin.call("VnFile_Version", {switches});
}

// Switches match without regard to case, and unknown ones fall back to the version text. When
// several are given, their order does not decide alone: the number wins over a later version
// string, but the version string wins over an earlier install path. Version 11.0.2 is 11020 as a
// number.
TEST(VersionFunction, VersionTextsAndNumber) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.text("VnFile_Version"), "Varnel File Plug-In 11.0.2");
  const std::pair<std::string, std::string> cases[] = {
      {"", "Varnel File Plug-In 11.0.2"},
      {"-nothingknown", "Varnel File Plug-In 11.0.2"},
      {"-getversionnumber", "11020"},
      {"-GetVersionNUMBER", "11020"},
      {"-Encoding=utf8 -getVersionNumber -getversionstring", "11020"},
      {"-getversionstring", "Varnel File Plug-In 11.0.2"},
      {"-getplugininstallpath -getversionstring", "Varnel File Plug-In 11.0.2"},
      {"-DoExecuteShell", ""},
      {"-getplugininstallpath", "$$-43"},
  };
  for (const auto &[switches, expected] : cases)
    EXPECT_EQ(version(plugin, switches), expected) << switches;
  // This call bypasses the helper, which returns text, to check that the value itself is of type
  // Number.
  const auto number = plugin.harness().callFunction("VnFile_Version",
                                                    {CalculationValue::text("-getversionnumber")});
  EXPECT_EQ(number.value.asText(), "11020");
  EXPECT_EQ(number.value.type(), CalculationValue::Type::Number);
}

TEST(VersionFunction, PluginInfoNamesTheHostKind) {
  LinkedVarnelPlugin plugin(57, 1);
  EXPECT_EQ(version(plugin, "-showplugininfo"),
            "Processor type: Intel Mach-O\rTb app type: Studio\rPlug-in build number: 350");
  // Once this global is set, the answer gains a fourth line; the call before shows that the line
  // is absent until then.
  varnel::gBundleVersion = 1255;
  EXPECT_EQ(version(plugin, "-ShowPluginInfo"),
            "Processor type: Intel Mach-O\rTb app type: Studio\rPlug-in build number: 350\r"
            "Bundle build number: 1255");
  // Types 6 to 8 carry their number inside the name, and unknown types show theirs too, so an
  // unexpected host can still be told from the answer.
  const std::pair<int, std::string> names[] = {{0, "Studio Plus"},
                                               {1, "Studio"},
                                               {2, "Runtime"},
                                               {3, "Server"},
                                               {4, "Web"},
                                               {5, "Mobile"},
                                               {6, "Tabrix Hub (xDBC) (6)"},
                                               {7, "Tabrix Hub (RQHE) (7)"},
                                               {8, "Tabrix Hub (QKX) (8)"},
                                               {9, "UNKNOWN (9)"},
                                               {255, "UNKNOWN (255)"}};
  for (const auto &[type, name] : names)
    EXPECT_EQ(varnel::appTypeShortName(type), name);
}

TEST(VersionFunction, SessionIdFromTheHost) {
  {
    // This is the largest unsigned 64-bit number. Going through a signed integer would give -1,
    // and going through a double would lose the last digits.
    LinkedVarnelPlugin plugin(57, 1, {}, 18446744073709551615ull);
    EXPECT_EQ(version(plugin, "-getsessionid"), "18446744073709551615");
  }
  {
    // With 55 in place of 57 the host's id of 42 is not used, and the answer is "0".
    LinkedVarnelPlugin plugin(55, 1, {}, 42);
    EXPECT_EQ(version(plugin, "-getsessionid"), "0");
  }
}

TEST(VersionFunction, InstallPathInTheHostsForm) {
  tbx_test::ScratchEnvironment scratch;
  // This name is what the expected path must show in front of the scratch folder.
  scratch.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  const auto bundlePath = scratch.root() / "Plug Ins" / "x.bundle";
  std::filesystem::create_directories(bundlePath / "Contents" / "Resources");
  // The length is counted in bytes, and the last argument marks the path as a folder. Both objects
  // come from Create functions, so the test has to release them.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bundlePath.c_str()),
      static_cast<CFIndex>(bundlePath.string().size()), true);
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  ASSERT_NE(bundle, nullptr);
  tbx::TextUniquePtr path;
  varnel::pluginInstallPath(bundle, *path);
  EXPECT_EQ(tbx_test::utf8OfText(*path), "file:/Macintosh HD" + bundlePath.string());
  CFRelease(bundle);
  CFRelease(url);
  // Without a bundle the path must be emptied, not left at the value of the call before.
  varnel::pluginInstallPath(nullptr, *path);
  EXPECT_EQ(tbx_test::utf8OfText(*path), "");
  // The volume name comes from the second path, up to its first colon. A leading /Volumes and the
  // name after it are replaced, in either case of letters; on other paths the name is put in
  // front. Without a second path no name is added, and an empty first path gives an empty result.
  EXPECT_EQ(varnel::hostInstallPath("/Volumes/Data/x.bundle", "Data:x.bundle"),
            "file:/Data/x.bundle");
  EXPECT_EQ(varnel::hostInstallPath("/volumes/Data/x.bundle", "Data:x.bundle"),
            "file:/Data/x.bundle");
  EXPECT_EQ(varnel::hostInstallPath("/Library/x.bundle", "Macintosh HD:Library:x.bundle"),
            "file:/Macintosh HD/Library/x.bundle");
  EXPECT_EQ(varnel::hostInstallPath("/Library/x.bundle", ""), "file:/Library/x.bundle");
  EXPECT_EQ(varnel::hostInstallPath("", "Macintosh HD:x"), "");
}

// Nothing is logged until -AddToDebugLog=true, so the first -AliasBugWorkAroundOFF leaves the log
// empty. Reading clears the log, which is why the second read is empty and each check depends on
// the calls before it.
TEST(VersionFunction, DebugLogSwitches) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(version(plugin, "-AliasBugWorkAroundOFF"), "0");
  EXPECT_EQ(version(plugin, "-GetAndClearDebugLog"), "");
  EXPECT_EQ(version(plugin, "-AddToDebugLog=true"), "0");
  EXPECT_EQ(version(plugin, "-AliasBugWorkAroundOFF"), "0");
  const std::string log = version(plugin, "-GetAndClearDebugLog");
  // An entry is a number, a space, the message and a CR. The workaround's message ends with a
  // space of its own before the CR.
  const std::regex expected(
      "[0-9]+ Log started\\.\r[0-9]+ \\*\\* AliasBugWorkAround OFF \\*\\* \r");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  EXPECT_EQ(version(plugin, "-GetAndClearDebugLog"), "");
  EXPECT_EQ(version(plugin, "-AddToDebugLog=false"), "0");
  EXPECT_EQ(version(plugin, "-AliasBugWorkAroundOFF"), "0");
  EXPECT_EQ(version(plugin, "-GetAndClearDebugLog"), "");
  // The workaround was switched off above, so the test ends by switching it on again.
  EXPECT_EQ(version(plugin, "-AliasBugWorkAroundON"), "0");
}

TEST(VersionFunction, RegistrationSwitchesAnswerZero) {
  LinkedVarnelPlugin plugin;
  for (const char *switches :
       {"-RegisterSetMetaDataFunction", "-RegisterAsciiValueToTextFunction",
        "-RegisterExecuteShellFunction", "-RegisterCopyFolderFunction",
        "-RegisterMoveFolderFunction", "-RegisterDragAndDropFunction",
        "-RegisterGetTypeOfItemFunction", "-EnableRAWEXIFSupport", "-RegisterUnzipFunction",
        "-RegisterCreateAliasFunction", "-RegisterGetIconFunction",
        "-RegisterSetMovieMetadataFunction", "-RegisterExportToFileFunction"})
    EXPECT_EQ(version(plugin, switches), "0") << switches;
  // The counter is compared with its own earlier value, since the loop may already have raised it.
  // This switch must answer "0" without registering a function at the host.
  const uint64_t calls = tbx_host::entryPointCallCount("Tb_ExprEnv_RegisterExternalFunctionEx");
  EXPECT_EQ(version(plugin, "-RegisterResolveAliasFunction"), "0");
  EXPECT_EQ(tbx_host::entryPointCallCount("Tb_ExprEnv_RegisterExternalFunctionEx"), calls);
  EXPECT_EQ(version(plugin, "-AllowGetXMPMetadataForMovies"), "");
}

} // namespace
