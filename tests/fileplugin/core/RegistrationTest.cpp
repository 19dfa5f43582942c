// The file plug-in's 83 function registrations: order, texts, counts, flags, the failure rules of
// the four phases, their withdrawal, and the late registration of optional functions.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/FunctionRegistration.h"
#include "fileplugin/core/FunctionTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using tbx_host::RegistryEntry;
using tbx_test::LinkedVarnelPlugin;

// Starts the plug-in in a test host and compares what the host's registry holds with the expected
// ids, texts, counts and flags. Some tests let the host refuse a function or remove one behind the
// plug-in's back, to show which later registrations or withdrawals are then left out. The
// plug-in's own count and its flags for optional functions are globals, checked beside the
// registry because the two can drift apart. Order matters throughout, since a failure affects
// functions that come later in the sequence.
constexpr auto kFunction = RegistryEntry::Kind::Function;

// The host ids in the order of registration.
const std::vector<int16_t> kRegistrationOrder{
    0,    1,    9002, 4201, 4202, 4203, 4204, 4205, 4210, 4211, 4212, 4284, 4213, 4214,
    4215, 4216, 4220, 4221, 4222, 4223, 4224, 4230, 4231, 4232, 4233, 4234, 4240, 4241,
    4242, 4243, 4244, 4250, 4251, 4252, 4253, 4254, 4260, 4261, 4262, 4263, 4264, 4270,
    4271, 4272, 4273, 4274, 4280, 4281, 4282, 4285, 4286, 4283, 4290, 4287, 4291, 4292,
    4293, 4294, 4295, 4296, 4297, 4298, 4299, 4300, 4301, 4302, 4308, 4311, 4313, 4315,
    4316, 4317, 4318, 4319, 4320, 4321, 4322, 4323, 4306, 4307, 4303, 4304, 4305};

// Keeps the order of the entries, so the result can be compared directly with the order of
// registration.
std::vector<int16_t> idsOf(const std::vector<const RegistryEntry *> &entries) {
  std::vector<int16_t> ids;
  for (const RegistryEntry *entry : entries)
    ids.push_back(entry->id);
  return ids;
}

// Returns null for an id that is not registered; callers check this before they read the entry.
const RegistryEntry *byId(const std::vector<const RegistryEntry *> &entries, int16_t id) {
  for (const RegistryEntry *entry : entries) {
    if (entry->id == id)
      return entry;
  }
  return nullptr;
}

std::string functionString(int32_t id, bool nameOnly) {
  tbx::TextUniquePtr text;
  varnel::getFunctionString(id, *text, nameOnly);
  return tbx_test::utf8OfText(*text);
}

TEST(FunctionRegistration, RegistersAllFunctionsInOrderWithTheirTextsAndFlags) {
  LinkedVarnelPlugin plugin(56);
  const auto functions = plugin.registrations(kFunction);
  EXPECT_EQ(idsOf(functions), kRegistrationOrder);
  EXPECT_EQ(varnel::gRegistrationCount, 83);
  std::set<std::string> names;
  // These five functions carry the flags 0xE900, and the others 0xFF00.
  const std::set<int16_t> dialogs{4202, 4264, 4271, 4272, 4298};
  for (const RegistryEntry *entry : functions) {
    names.emplace(entry->name);
    // The name must equal the prototype up to its first parenthesis. Where there is none, as in
    // "VnFile_Version", find gives npos and substr returns the whole prototype.
    EXPECT_EQ(entry->name, entry->prototype.substr(0, entry->prototype.find('('))) << entry->id;
    EXPECT_EQ(entry->flags, dialogs.count(entry->id) ? 0xE900u : 0xFF00u) << entry->id;
    EXPECT_FALSE(entry->description.empty()) << entry->id;
    EXPECT_NE(entry->description.find('|'), std::string::npos) << entry->id;
  }
  // One fewer than the 83 registrations, because ids 0 and 1 share the name VnFile_Version and
  // differ in their parameter count.
  EXPECT_EQ(names.size(), 82u);

  struct Expected {
    int16_t id;
    const char *name;
    const char *prototype;
    int16_t minimum, maximum;
  };
  // The least and greatest counts cannot be read off the prototype alone. VnFile_MountDisk lists
  // six parameters with two in braces and takes 4 to 6, but VnFile_GetPathTo has no braces and
  // still takes 1 to 3.
  const Expected rows[] = {
      {0, "VnFile_Version", "VnFile_Version", 0, 0},
      {1, "VnFile_Version", "VnFile_Version( switches )", 1, 1},
      {9002, "VnFile_VersionAutoUpdate", "VnFile_VersionAutoUpdate", 0, 0},
      {4307, "VnFile_GetIcon", "VnFile_GetIcon( switches ; filePath ; { iconName })", 2, 3},
      {4261, "VnFile_MountDisk",
       "VnFile_MountDisk( switches ; zone ; server ; disk; { username ; password } )", 4, 6},
      {4243, "VnFile_GetPathTo", "VnFile_GetPathTo( switches ; desiredFilename ; fileSize )", 1, 3},
      {4304, "VnFile_UnZip", "VnFile_UnZip( switches ; sourceZipFilePath ; destinationFolderPath )",
       2, 3},
      {4221, "VnFile_FindFolder", "VnFile_FindFolder( folderswitch )", 1, 1},
  };
  for (const Expected &row : rows) {
    const RegistryEntry *entry = byId(functions, row.id);
    ASSERT_NE(entry, nullptr) << row.id;
    EXPECT_EQ(entry->name, row.name);
    EXPECT_EQ(entry->prototype, row.prototype);
    EXPECT_EQ(entry->minimumParameters, row.minimum);
    EXPECT_EQ(entry->maximumParameters, row.maximum);
  }
  // Descriptions are compared to the letter, so a change of wording in the function table has to
  // be made here as well.
  EXPECT_EQ(byId(functions, 0)->description,
            "VnFile Version|Use this function to see which version of the plug-in is loaded.");
  EXPECT_EQ(byId(functions, 4263)->description, "|OBSOLETE VnFile_ReferenceToClip");
  EXPECT_EQ(byId(functions, 4283)->description,
            "VnFile Substitute|Substitutes every occurrence of a specified set of characters in a "
            "(text) file with another set of characters you specify, and writes the revised file. "
            "The Substitute function is case 1sensitive.");
  EXPECT_EQ(byId(functions, 4281)->description,
            "VnFile Set Default Type|Sets the fileTypes to be displayed when showin "
            "gSelectFileDialog. Also sets the default file type when creating new files.");

  plugin.shutdown();
  EXPECT_EQ(varnel::gRegistrationCount, 0);
  EXPECT_TRUE(plugin.registrations(kFunction).empty());
  EXPECT_TRUE(tbx_test::problemLines().empty());
}

TEST(FunctionRegistration, ExtensionVersion55RegistersWithoutDescriptions) {
  LinkedVarnelPlugin plugin(55);
  const auto functions = plugin.registrations(kFunction);
  ASSERT_EQ(functions.size(), 83u);
  // With host version 55 the full set is still registered; only the descriptions stay empty.
  for (const RegistryEntry *entry : functions)
    EXPECT_EQ(entry->description, "") << entry->id;
}

TEST(FunctionRegistration, ARefusedFirstFunctionSkipsPhaseTwoButNotPhaseThree) {
  // The third argument lists what the host will refuse, here the function that opens phase 2.
  LinkedVarnelPlugin plugin(56, 1, {{kFunction, "VnFile_AppendContents"}});
  // Of the 83 functions, the three before phase 2 and the five after it remain, so 75 are missing
  // because of one refusal.
  EXPECT_EQ(idsOf(plugin.registrations(kFunction)),
            (std::vector<int16_t>{0, 1, 9002, 4306, 4307, 4303, 4304, 4305}));
  EXPECT_EQ(varnel::gRegistrationCount, 8);
  // Phase 2 was skipped, yet its functions count as registered for the late switches.
  EXPECT_EQ(varnel::registerOptionalFunction(4316), 0);
  EXPECT_EQ(varnel::gRegistrationCount, 8);
}

TEST(FunctionRegistration, ARefusedIconFunctionSkipsCreateZipAndIsNamedInTheDebugLog) {
  LinkedVarnelPlugin plugin(56, 1, {{kFunction, "VnFile_GetIcon"}});
  const auto ids = idsOf(plugin.registrations(kFunction));
  // Two are gone, 4307 itself and 4303, which comes right after it: 83 - 2 = 81. The chain is not
  // cut off there, since 4304 is registered.
  EXPECT_EQ(ids.size(), 81u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 4303), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 4304), 1);
  tbx::TextUniquePtr expected;
  expected->Assign("VnRegExternalFunc: Error with function ID= 4307", tbx::kEncodingUTF8);
  EXPECT_TRUE(varnel::debugLogText() == *expected);
}

TEST(FunctionRegistration, AnUnregistrationErrorAfterTheFolderSizeEndsTheOptionalChain) {
  LinkedVarnelPlugin plugin(56);
  // The host loses 4316 behind the plug-in's back, so withdrawing it fails.
  plugin.host().registry().remove(kFunction, LinkedVarnelPlugin::pluginId(), 4316);
  plugin.shutdown();
  const auto left = idsOf(plugin.registrations(kFunction));
  // Withdrawal stops at 4316 within the optional functions, so the seven that follow it stay in
  // the host, while functions outside that chain are withdrawn.
  EXPECT_EQ(left, (std::vector<int16_t>{4317, 4318, 4319, 4320, 4321, 4322, 4323}));
  EXPECT_NE(varnel::gRegistrationCount, 0);
  ASSERT_EQ(tbx_test::problemLines().size(), 1u);
  // The 7 in the message agrees with the seven ids left in the host; 4316 is not among them, as it
  // was gone before the shutdown. The error code is the host's own for a missing function.
  EXPECT_EQ(tbx_test::problemLines()[0],
            "Varnel File Plug-In: shutdown problem: count of unregistered functions incorrect: 7 "
            "ErrorCode: " +
                std::to_string(tbx_host::kHostErrorFunctionMissing));
}

TEST(FunctionRegistration, FunctionStringsOfHolesAndNames) {
  // 4206 is a gap in the numbering, not among the registered ids. It gives a placeholder instead
  // of an empty text, and the same one whether the name or the full string is asked for.
  EXPECT_EQ(functionString(4206, false), "VnFile__FUNCTION_NAME_NOT_SET");
  EXPECT_EQ(functionString(4206, true), "VnFile__FUNCTION_NAME_NOT_SET");
  EXPECT_EQ(functionString(4307, true), "VnFile_GetIcon");
  // 9001 and 19002 are not registered either, yet they have texts, so a text for an id does not
  // prove that the function exists in the host.
  EXPECT_EQ(functionString(9001, true), "VnFile_Version");
  EXPECT_EQ(functionString(19002, false),
            "VnFile Version Auto Update|See which version of the plug-in is loaded. Returns 8 "
            "digit number formatted for Tabrix Hub's AutoUpdate function.");
}

TEST(FunctionRegistration, OptionalFunctionsRegisterOnceAndShutdownKeepsOnlyResolveAlias) {
  LinkedVarnelPlugin plugin(56);
  // Puts the plug-in in the state before 4316 was registered. Registry, count and flag have to
  // change together: with the flag left true, the call below would return 0 without reaching the
  // host.
  plugin.host().registry().remove(kFunction, LinkedVarnelPlugin::pluginId(), 4316);
  --varnel::gRegistrationCount;
  varnel::gOptionalRegistered[varnel::kOptionalResolveAlias] = false;
  EXPECT_EQ(varnel::registerOptionalFunction(4316), 0);
  const RegistryEntry *entry = byId(plugin.registrations(kFunction), 4316);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags, 0xFF00u);
  // Taken after the first registration, so that any further call to the host would show as a
  // difference.
  const uint64_t calls = tbx_host::entryPointCallCount("Tb_ExprEnv_RegisterExternalFunctionEx");
  EXPECT_EQ(varnel::registerOptionalFunction(4316), 0);
  EXPECT_EQ(varnel::registerOptionalFunction(4201), 0);
  // Neither the repeated 4316 nor 4201 reached the host, although both calls returned 0. A result
  // of 0 therefore does not mean that something was registered just now.
  EXPECT_EQ(tbx_host::entryPointCallCount("Tb_ExprEnv_RegisterExternalFunctionEx"), calls);
  plugin.shutdown();
  // This flag stays true although the function has been withdrawn and the count is 0, so it does
  // not show by itself that the host still has the function. The other three flags checked here
  // are cleared.
  EXPECT_TRUE(varnel::gOptionalRegistered[varnel::kOptionalResolveAlias]);
  EXPECT_FALSE(varnel::gOptionalRegistered[varnel::kOptionalSetMovieMetaData]);
  EXPECT_FALSE(varnel::gOptionalRegistered[varnel::kOptionalExportToFile]);
  EXPECT_FALSE(varnel::gOptionalRegistered[varnel::kOptionalIsFree]);
  EXPECT_EQ(varnel::gRegistrationCount, 0);
}

} // namespace
