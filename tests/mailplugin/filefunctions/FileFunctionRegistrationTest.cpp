// The nineteen file and folder functions and steps in the host's registry: order, counts, flags,
// prototypes with and without help, step definitions, masks, refusals, the re-registration after
// a change of AddHelp, and nothing left after shutdown.
#include "mailplugin/filefunctions/FileFunctionRegistration.h"

#include "mailplugin/core/ScriptStepRegistration.h"
#include "tests/mailplugin/filefunctions/LinkedFilePlugin.h"
#include "tests/support/PeerProcess.h"

using namespace tbx_test;

namespace {

// Links the mail plug-in into an in-process host and compares what lands in the host's registry
// with the plug-in's own tables of functions and script steps. Constructing a LinkedFilePlugin for
// a host version runs the start-up registration, so a preference that shapes it must be set
// beforehand. The tests then read entries back by name or as ordered lists, and some go on to call
// the register and unregister functions directly. Names come from the tables at run time, while
// ids, flags and selected texts are written out here and must change together with the tables.
const int16_t kFunctionIds[] = {2010, 2020, 2030, 2035, 2040, 2050, 2055, 2065, 2080, 2085,
                                2090, 2095, 2100, 2112, 2115, 2116, 2110, 2120, 2130};

// Takes the names from the table under test, so a comparison with this list proves order and
// completeness but not spelling; the names written out in the tests do that for some rows.
std::vector<std::string> functionNames() {
  size_t count = 0;
  const FunctionRegistrationRow *rows = fileFunctionRows(&count);
  std::vector<std::string> names;
  for (size_t index = 0; index < count; ++index)
    names.push_back(rows[index].name);
  return names;
}

std::vector<std::string> stepNames() {
  std::vector<std::string> names;
  for (size_t index = 0; index < fileScriptStepCount(); ++index)
    names.push_back(fileScriptStepText(index).name);
  return names;
}

// The count must not exceed the size of the list, or the end iterator runs past it; the two order
// tests assert the size before they call this.
std::vector<std::string> prefix(const std::vector<std::string> &all, size_t count) {
  return std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(count));
}

TEST(FileFunctionRegistrationTest, FunctionsComeFirstInTableOrder) {
  LinkedFilePlugin linked(60);
  ASSERT_EQ(linked.plugin().initAnswer, 60);
  const std::vector<std::string> registered = linked.functions();
  // Strictly more than 19, because the plug-in's other functions are registered after the file
  // functions.
  ASSERT_GT(registered.size(), 19u);
  EXPECT_EQ(prefix(registered, 19), functionNames());
  size_t count = 0;
  const FunctionRegistrationRow *rows = fileFunctionRows(&count);
  ASSERT_EQ(count, 19u);
  for (size_t index = 0; index < count; ++index) {
    const tbx_host::RegistryEntry *entry = linked.harness().function(rows[index].name);
    ASSERT_NE(entry, nullptr) << rows[index].name;
    // The ids follow table order, which is not ascending: 2110 stands after 2116. Sorting either
    // list would break the pairing by index.
    EXPECT_EQ(entry->id, kFunctionIds[index]);
    EXPECT_EQ(entry->flags, 0xFF01u);
    // The registered description is the keywords joined directly to the description, so any
    // separator has to be part of the table's texts.
    EXPECT_EQ(entry->description, std::string(rows[index].keywords) + rows[index].description);
  }
  // A function with a fixed number of parameters registers it as both minimum and maximum, such as
  // 2 and 2 for the copy; the others here carry -1 as maximum.
  const struct {
    const char *name;
    int16_t minimum;
    int16_t maximum;
  } counts[] = {{"Mailvane_File_Copy", 2, 2},
                {"Mailvane_Folder_Delete", 0, -1},
                {"Mailvane_File_Export", 1, -1},
                {"Mailvane_Folder_List", 0, -1},
                {"Mailvane_File_Read", 0, -1},
                {"Mailvane_File_Timestamp", 0, -1},
                {"Mailvane_File_Write", 1, -1},
                {"Mailvane_Folder_GetPath", 1, 1},
                {"Mailvane_Folder_SelectWithDialog", 0, -1}};
  for (const auto &test : counts) {
    const tbx_host::RegistryEntry *entry = linked.harness().function(test.name);
    ASSERT_NE(entry, nullptr) << test.name;
    EXPECT_EQ(entry->minimumParameters, test.minimum) << test.name;
    EXPECT_EQ(entry->maximumParameters, test.maximum) << test.name;
  }
  // With help on, the bare prototype is followed by a carriage return and a comment block that
  // holds the description and one indented line for each parameter.
  EXPECT_EQ(linked.harness().function("Mailvane_File_Size")->prototype,
            "Mailvane_File_Size ( File )\r/* Returns the size of a file.\r    File = The path and "
            "file name of the file you need the size of. */");
  const std::string writeStart = "Mailvane_File_Write ( Data ; File {; FileExistsAction {; "
                                 "CharacterSet {; LineEndingType {; IncludeUnicodeBOM }}}} )\r/* "
                                 "Writes data out to a file.\r    Data = The data to write.\r";
  // Only the start is compared. If the prototype were shorter, substr would return what there is
  // and the comparison would fail without an exception.
  EXPECT_EQ(
      linked.harness().function("Mailvane_File_Write")->prototype.substr(0, writeStart.size()),
      writeStart);
}

TEST(FileFunctionRegistrationTest, HelpOffAndOlderHosts) {
  testPreferences().addHelp = false;
  {
    // The inner block ends this plug-in's life before the version loop below links the next one.
    LinkedFilePlugin linked(60);
    testPreferences().addHelp = false;
    size_t count = 0;
    const FunctionRegistrationRow *rows = fileFunctionRows(&count);
    for (size_t index = 0; index < count; ++index)
      EXPECT_EQ(linked.harness().function(rows[index].name)->prototype, rows[index].prototype);
  }
  // Each row sits at a threshold: 55 has neither feature, 56 adds descriptions and 57 adds script
  // steps. The functions themselves must be there in all three.
  const struct {
    int16_t version;
    bool description;
    bool steps;
  } versions[] = {{55, false, false}, {56, true, false}, {57, true, true}};
  for (const auto &test : versions) {
    LinkedFilePlugin linked(test.version);
    const tbx_host::RegistryEntry *size = linked.harness().function("Mailvane_File_Size");
    ASSERT_NE(size, nullptr) << test.version;
    EXPECT_EQ(size->description.empty(), !test.description) << test.version;
    EXPECT_EQ(linked.steps().empty(), !test.steps) << test.version;
  }
}

TEST(FileFunctionRegistrationTest, StepsComeFirstInAscendingOrder) {
  LinkedFilePlugin linked(60);
  const std::vector<std::string> registered = linked.steps();
  ASSERT_GT(registered.size(), 19u);
  EXPECT_EQ(prefix(registered, 19), stepNames());
  for (size_t index = 0; index < fileScriptStepCount(); ++index) {
    const FileScriptStepText step = fileScriptStepText(index);
    const tbx_host::RegistryEntry *entry = linked.harness().step(step.name);
    ASSERT_NE(entry, nullptr) << step.name;
    // Step ids follow from the position: index 0 gives 7010, index 4 gives 7050 and the last,
    // index 18, gives 7190. Inserting a step in the middle would shift the ids of those after it.
    EXPECT_EQ(entry->id, 7010 + 10 * static_cast<int>(index));
    EXPECT_EQ(entry->flags, 0xFF007Eu);
    EXPECT_EQ(entry->definition, step.definition);
    EXPECT_EQ(entry->description, step.description);
  }
  // Dereferences the entry unchecked, so it may be called only with the name of a registered step.
  const auto definition = [&](const char *name) {
    return std::string(linked.harness().step(name)->definition);
  };
  EXPECT_EQ(definition("Mailvane File Import"),
            "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"container\" "
            "ShowInline=\"true\"/><Parameter ID=\"0\" Label=\"File\" Type=\"calc\" "
            "DataType=\"text\" ShowInline=\"true\"/><Parameter ID=\"1\" Label=\"By Reference\" "
            "Type=\"bool\" Default=\"kParam_Unchecked\" ShowInline=\"true\"/></PluginStep>");
  EXPECT_EQ(definition("Mailvane Folder Get Path"),
            "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" "
            "ShowInline=\"true\"/><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" "
            "ShowInline=\"true\"><Value ID=\"1\">Database</Value><Value ID=\"2\">Tabrix</Value>"
            "<Value ID=\"3\">Root</Value><Value ID=\"4\">Desktop</Value><Value "
            "ID=\"5\">Preferences</Value><Value ID=\"6\">Temporary</Value><Value "
            "ID=\"7\">Applications</Value><Value ID=\"8\">Documents</Value><Value "
            "ID=\"9\">Plugin</Value></Parameter></PluginStep>");
  // Copy and move must offer identical parameters, as must size and exists, so an edit to one
  // definition of a pair has to be made to the other.
  EXPECT_EQ(definition("Mailvane File Move"), definition("Mailvane File Copy"));
  EXPECT_EQ(definition("Mailvane File Size"), definition("Mailvane File Exists"));
  EXPECT_EQ(linked.harness().step("Mailvane Folder Get Path")->description,
            "Folder Get Path Database Tabrix Root System Desktop Preferences Temporary "
            "Applications Documents Mailvane Mailvane Plus|Returns the path to a specified "
            "location on the drive.");

  const std::string write = definition("Mailvane File Write");
  // The value IDs do not follow the display order: 5 is followed by 8, and 4 comes after 7. The
  // list may be reordered for display only if each ID stays with its character set.
  const std::string characterSets =
      "<Parameter ID=\"3\" Label=\"Charater Set\" Type=\"list\" Default=\"0\" ><Value "
      "ID=\"1\">UCS-2</Value><Value ID=\"2\">UTF-8</Value><Value ID=\"3\">ISO-8859-1 (US-ASCII, "
      "Latin1)</Value><Value ID=\"5\">ISO-8859-2</Value><Value ID=\"8\">ISO-8859-3</Value><Value "
      "ID=\"9\">ISO-8859-4</Value><Value ID=\"10\">ISO-8859-5</Value><Value "
      "ID=\"11\">ISO-8859-6</Value><Value ID=\"12\">ISO-8859-9</Value><Value "
      "ID=\"13\">ISO-8859-15</Value><Value ID=\"7\">ISO-2022-JP (ShiftJIS)</Value><Value "
      "ID=\"4\">MacRoman</Value><Value ID=\"6\">MacCentEurope</Value><Value "
      "ID=\"14\">Windows-1250 (WinEasternEurope)</Value><Value ID=\"15\">Windows-1251 "
      "(WinCyrillic)</Value><Value ID=\"16\">Windows-1252 (WinASCII)</Value><Value "
      "ID=\"17\">Windows-1253 (WinGreek)</Value><Value ID=\"18\">Windows-1254 "
      "(WinTurkish)</Value><Value ID=\"19\">Windows-1255 (WinHebrew)</Value><Value "
      "ID=\"20\">Windows-1256 (WinArabic)</Value><Value ID=\"21\">Windows-1257 "
      "(WinBaltic)</Value><Value ID=\"22\">Big5 (ChineseTrad)</Value><Value ID=\"23\">GB2312 "
      "(ChineseSimp)</Value><Value ID=\"24\">KOI8-R (Cyrillic)</Value><Value "
      "ID=\"25\">KS-C-5601-1987 (Korean)</Value></Parameter>";
  EXPECT_NE(write.find(characterSets), std::string::npos) << write;
  EXPECT_NE(write.find("<Parameter ID=\"4\" Label=\"Line Ending Type\" Type=\"list\" "
                       "Default=\"100\" ><Value ID=\"100\">System</Value><Value ID=\"1\">Mac "
                       "(CR)</Value><Value ID=\"3\">Windows (CRLF)</Value><Value ID=\"2\">Unix "
                       "(LF)</Value><Value ID=\"0\">None</Value></Parameter>"),
            std::string::npos)
      << write;

  // Checks that each definition is well-formed XML, fed through standard input. Where xmllint is
  // not installed the check is skipped and the test can still pass.
  if (havePeer("xmllint")) {
    for (size_t index = 0; index < fileScriptStepCount(); ++index) {
      const FileScriptStepText step = fileScriptStepText(index);
      const PeerResult result = runPeer({"xmllint", "--noout", "-"}, step.definition);
      EXPECT_EQ(result.exitCode, 0) << step.name << ": " << result.errors;
    }
  }
}

TEST(FileFunctionRegistrationTest, MasksChooseRowsAndAddHelpReregistersOnlyFunctions) {
  LinkedFilePlugin linked(60);
  fileUnregisterFunctions();
  pluginUnregisterScriptSteps();
  EXPECT_TRUE(linked.steps().empty());
  // With the file functions gone, this counts the plug-in's remaining functions and serves as the
  // baseline for the sizes below.
  const size_t ownFunctions = linked.functions().size();

  // An empty mask is no error: registration answers 0 and adds nothing.
  fileChooseFunctions(0);
  EXPECT_EQ(fileRegisterFunctions(true, true), 0);
  EXPECT_EQ(linked.functions().size(), ownFunctions);
  // Bit n chooses row n, so 0x80 is bit 7 and picks the eighth row. The nineteen rows use bits 0
  // to 18, and exactly one function must be added.
  fileChooseFunctions(0xFFF80080u); // bits 19 to 31 mean nothing
  EXPECT_EQ(fileRegisterFunctions(false, false), 0);
  ASSERT_NE(linked.harness().function("Mailvane_Folder_GetPath"), nullptr);
  // With both arguments false the flags are 0x0001, against the 0xFF01 seen after a normal start.
  EXPECT_EQ(linked.harness().function("Mailvane_Folder_GetPath")->flags, 0x0001u);
  EXPECT_EQ(linked.functions().size(), ownFunctions + 1);
  fileChooseScriptSteps(0);
  EXPECT_EQ(fileRegisterScriptSteps(), 0);
  EXPECT_TRUE(linked.steps().empty());
  // Steps have their own order: 0x8000 is bit 15, the sixteenth step with id 7160, although the
  // function of the same purpose is chosen by bit 7.
  fileChooseScriptSteps(0x8000);
  EXPECT_EQ(fileRegisterScriptSteps(), 0);
  EXPECT_EQ(linked.steps(), std::vector<std::string>{"Mailvane Folder Get Path"});

  // AddHelp changes: the core's cycle registers the prototypes anew and leaves the steps.
  fileUnregisterFunctions();
  EXPECT_EQ(linked.functions().size(), ownFunctions);
  testPreferences().addHelp = false;
  pluginUnregisterFunctions();
  EXPECT_EQ(pluginRegisterFunctions(), 0);
  // This function was outside the last mask, which chose only Mailvane_Folder_GetPath, so the full
  // cycle must not stay limited to that earlier choice.
  EXPECT_EQ(linked.harness().function("Mailvane_File_Size")->prototype,
            "Mailvane_File_Size ( File )");
  testPreferences().addHelp = true;
  pluginUnregisterFunctions();
  EXPECT_EQ(pluginRegisterFunctions(), 0);
  // The 29 characters are the 27 of the bare prototype, the carriage return and the slash that
  // opens the help, enough to show that help is back.
  EXPECT_EQ(linked.harness().function("Mailvane_File_Size")->prototype.substr(0, 29),
            "Mailvane_File_Size ( File )\r/");
  EXPECT_EQ(linked.steps(), std::vector<std::string>{"Mailvane Folder Get Path"});

  linked.harness().host().shutdownAll();
  EXPECT_TRUE(linked.functions().empty());
  EXPECT_TRUE(linked.steps().empty());
}

// Registration needs a callback, but these tests only look at registry entries and never evaluate
// the function or the step.
tbx::errcode otherCallback(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &) {
  return 0;
}

// Widens each char to one UTF-16 unit, which is right for ASCII only; text beyond ASCII would need
// real decoding.
void assign(tbx::Text &text, const std::string &value) {
  const std::u16string units(value.begin(), value.end());
  text.AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
}

// Another plug-in already holds the name of row 5 and of step 7050.
void otherEntry(TbExternCallBlock *block) {
  if (block->message != externMsgInit)
    return;
  tbx::QuadCharUniquePtr id('O', 't', 'h', '1');
  tbx::TextUniquePtr name;
  tbx::TextUniquePtr definition;
  assign(*name, "Mailvane_File_Export");
  // The ids 1 and 2 used here differ from the mail plug-in's 2050 and 7050, so it is the names
  // that collide.
  tbx::ExprEnv::RegisterExternalFunction(*id, 1, *name, *name, 0, -1, 1, otherCallback);
  assign(*name, "Mailvane File Import");
  assign(*definition, "<PluginStep></PluginStep>");
  tbx::ExprEnv::RegisterScriptStep(*id, 2, *name, *definition, *name, 0xFF007E, otherCallback);
  block->result = 60;
}

TEST(FileFunctionRegistrationTest, ARefusalKeepsTheEarlierRowsAndStops) {
  LinkedFilePlugin linked(60, otherEntry);
  // A refused row must not make the plug-in's start fail; it still answers with the version.
  ASSERT_EQ(linked.plugin().initAnswer, 60);
  const std::vector<std::string> functions = linked.functions();
  // The taken name is at index 5, so rows 0 to 4 stay registered and nothing after them is tried.
  // For the steps it is index 4, which leaves four.
  EXPECT_EQ(prefix(functions, 5), prefix(functionNames(), 5));
  EXPECT_EQ(linked.harness().function("Mailvane_Folder_Exists"), nullptr);
  EXPECT_EQ(linked.harness().function("Mailvane_File_Write"), nullptr);
  // The refusal ends only the file rows; the functions registered after them still arrive.
  EXPECT_NE(linked.harness().function("Mailvane_Version"), nullptr);
  const std::vector<std::string> steps = linked.steps();
  EXPECT_EQ(prefix(steps, 4), prefix(stepNames(), 4));
  EXPECT_EQ(linked.harness().step("Mailvane File Move"), nullptr);
  EXPECT_NE(linked.harness().step("Mailvane Version"), nullptr);

  fileChooseFunctions(0xFFFFFFFFu);
  EXPECT_NE(fileRegisterFunctions(true, true), 0);
  fileChooseScriptSteps(0xFFFFFFFFu);
  // Clearing the plug-in's own steps first means that the non-zero answer comes from the name the
  // other plug-in still holds, not from leftovers of the first registration.
  pluginUnregisterScriptSteps();
  EXPECT_NE(fileRegisterScriptSteps(), 0);
}

} // namespace
