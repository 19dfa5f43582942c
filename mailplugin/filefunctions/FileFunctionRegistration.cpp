// The tables of the file and folder functions and script steps, and their registration.
#include "mailplugin/filefunctions/FileFunctionRegistration.h"

#include <iterator>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/RegistrationText.h"
#include "mailplugin/core/ScriptStepRegistration.h"
#include "mailplugin/core/StepDefinitionXML.h"
#include "mailplugin/filefunctions/FileFunctionCallbacks.h"
#include "mailplugin/filefunctions/FileFunctionSupport.h"

namespace {

// The two function flag sets share their lowest bit, and the full set adds bits 8 to 15.
// fileRegisterFunctions picks one of them for a whole run. The kFullFlags written in each table
// row does not take part in that choice.
constexpr uint32_t kFullFlags = 0xFF01;
constexpr uint32_t kPlainFlags = 0x0001;
// Every script step is registered with this one value, so unlike the functions there is no
// per-call choice of flags.
constexpr uint32_t kScriptStepFlags = 0xFF007E;
// Nineteen low bits, one for each row of kFunctionRows and likewise of kScriptStepRows, which both
// hold 19 rows. Bit 18 is the last one honoured. A twentieth row in either table would never be
// chosen until this constant is widened.
constexpr uint32_t kUsedMaskBits = 0x7FFFF;

// The masks outlive the call that sets them and are read only when a registration runs. Both start
// at 0, so registering before anything was chosen adds nothing and still returns 0. The same bit
// can mean different operations in the two masks: bit 1 is Folder_Create among the functions but
// File Delete among the steps.
uint32_t chosenFunctions = 0;
uint32_t chosenScriptSteps = 0;

// Rows: id, name, prototype, minimum, maximum, flags (chosen per call), callback, description,
// keywords with their bar, help lines.
const FunctionRegistrationRow kFunctionRows[] = {
    {2010, "Mailvane_File_Copy", "Mailvane_File_Copy ( Source ; Destination )", 2, 2, kFullFlags,
     File_CopyFunctionCallback, "Copies a file to a new location and/or a new name.",
     "File Copy Mailvane Mailvane Plus|",
     "    Source = The path and file name of the file you want to copy.\r"
     "    Destination = The path to the folder where you want the copy. [You can optionally "
     "specify a file name to rename the file.]"},
    {2020, "Mailvane_Folder_Create", "Mailvane_Folder_Create ( Folder )", 1, 1, kFullFlags,
     Folder_CreateFunctionCallback, "Creates a folder.", "Folder Create Mailvane Mailvane Plus|",
     "    Folder = The path and folder name of the folder you want to create."},
    {2030, "Mailvane_File_Delete", "Mailvane_File_Delete ( File )", 1, 1, kFullFlags,
     File_DeleteFunctionCallback, "Deletes a file.", "File Delete Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you want to delete."},
    {2035, "Mailvane_Folder_Delete", "Mailvane_Folder_Delete ( Folder {; DeleteContents } )", 0, -1,
     kFullFlags, Folder_DeleteFunctionCallback, "Deletes a folder.",
     "Folder Delete Mailvane Mailvane Plus|",
     "    Folder = The path of the folder you want to delete.\r"
     "    DeleteContents = If True, the contents of the folder will be deleted first. [Default is "
     "False, which will cause the function to fail if the folder is not empty.]"},
    {2040, "Mailvane_File_Exists", "Mailvane_File_Exists ( File )", 1, 1, kFullFlags,
     File_ExistsFunctionCallback, "Checks for the existence of a file.",
     "File Exists Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you want to find."},
    {2050, "Mailvane_File_Export", "Mailvane_File_Export ( Container ; Path {; SaveAs } )", 1, -1,
     kFullFlags, File_ExportFunctionCallback, "Exports a container to the drive.",
     "File Export Container Mailvane Mailvane Plus|",
     "    Container = The container that contains the file you are exporting.\r"
     "    Path = The path to the folder where you want the exported file.\r"
     "    SaveAs = The file name you want the exported file to have."},
    {2055, "Mailvane_Folder_Exists", "Mailvane_Folder_Exists ( Folder )", 1, 1, kFullFlags,
     Folder_ExistsFunctionCallback, "Checks for the existence of a folder.",
     "Folder Exists Mailvane Mailvane Plus|",
     "    Folder = The path of the folder you want to find."},
    {2065, "Mailvane_Folder_GetPath", "Mailvane_Folder_GetPath ( Type )", 1, 1, kFullFlags,
     Folder_GetPathFunctionCallback, "Returns the path to a specified location on the drive.",
     "Folder Get Path Database Tabrix Root Desktop Preferences Temporary Applications Documents "
     "Mailvane Mailvane Plus|",
     "    Type = Which path type you need. Specify \"Database\", \"Tabrix\", \"Root\", "
     "\"Desktop\", \"Preferences\", \"Temporary\", \"Applications\", \"Documents\", or "
     "\"Plugin\"."},
    {2080, "Mailvane_File_Import", "Mailvane_File_Import ( File {; ByReference } )", 1, -1,
     kFullFlags, File_ImportFunctionCallback, "Imports a file from the drive into a container.",
     "File Import container Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you want to import.\r"
     "    ByReference = If True, this function will import the file by reference. [Default is "
     "False.]"},
    {2085, "Mailvane_Folder_List",
     "Mailvane_Folder_List ( Path {; Wildcard {; FieldSeparator {; RowSeparator }}} )", 0, -1,
     kFullFlags, Folder_ListFunctionCallback,
     "Returns a list of files and folders at the specified path.",
     "Folder List Mailvane Mailvane Plus|",
     "    Path = The path to the folder to list.\r"
     "    Wildcard = Defines a file name pattern to determine which files to list. [eg. \"*.txt\" "
     "would list all files with a \"txt\" file extension; default is to list all files.]\r"
     "    FieldSeparator = Defines the separator to use between the fields of information about a "
     "single file. [Default is \"||\".]\r"
     "    RowSeparator = Defines the separator to use between multiple files. [Default is a "
     "return.]"},
    {2090, "Mailvane_File_Move", "Mailvane_File_Move ( Source ; Destination )", 2, 2, kFullFlags,
     File_MoveFunctionCallback, "Moves a file to a new location and/or a new name.",
     "File Move Mailvane Mailvane Plus|",
     "    Source = The path and file name of the file you want to move.\r"
     "    Destination = The path to the folder where you want the file. [You can optionally "
     "specify a file name to rename the file.]"},
    {2095, "Mailvane_File_Read", "Mailvane_File_Read ( File {; Start {; Amount {; ReadLines }}} )",
     0, -1, kFullFlags, File_ReadFunctionCallback, "Reads in the characters or lines of a file.",
     "File Read Lines Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you want to read.\r"
     "    Start = The starting character position or line. If negative, the position will be "
     "relative to the end of the file. [Default is 0.]\r"
     "    Amount = The number of characters or lines to read. [Default is all or the remaining "
     "part of the file.]\r"
     "    ReadLines = If True, the Start and Amount parameters refer to the number of lines "
     "instead of characters. [Default is False.]"},
    {2100, "Mailvane_File_Rename", "Mailvane_File_Rename ( File ; NewName )", 2, 2, kFullFlags,
     File_RenameFunctionCallback, "Renames a file.", "File Rename Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you want to rename.\r"
     "    NewName = The new name for the file."},
    {2112, "Mailvane_Folder_Rename", "Mailvane_Folder_Rename ( Folder ; NewName )", 2, 2,
     kFullFlags, Folder_RenameFunctionCallback, "Renames a folder.",
     "Folder Rename Mailvane Mailvane Plus|",
     "    Folder = The path of the folder you want to rename.\r"
     "    NewName = The new name for the folder."},
    {2115, "Mailvane_File_SelectWithDialog",
     "Mailvane_File_SelectWithDialog {( StartPath {; Prompt {; DialogType {; FileTypes }}} )}", 0,
     -1, kFullFlags, File_SelectWithDialogFunctionCallback,
     "Presents the user with a standard open file dialog and returns the path to the chosen "
     "file.",
     "File Select Dialog Mailvane Mailvane Plus|",
     "    StartPath = The path to the folder to display when the dialog first opens. For "
     "\"PutFile\" dialogs, you can also include a suggested file name.\r"
     "    Prompt = An optional prompt or message to display on the dialog.\r"
     "    DialogType = Specify \"GetFile\" to show an open file style dialog or \"PutFile\" to "
     "show a save as style dialog. [Default is \"GetFile\".]\r"
     "    FileTypes = Specify a list of allowable file extensions for \"GetFile\" dialogs or a "
     "list of optional file extensions for \"PutFile\" dialogs. [Default is no file types.]"},
    {2116, "Mailvane_Folder_SelectWithDialog",
     "Mailvane_Folder_SelectWithDialog {( StartPath {; Prompt } )}", 0, -1, kFullFlags,
     Folder_SelectWithDialogFunctionCallback,
     "Presents the user with a standard select folder dialog and returns the path to the chosen "
     "folder.",
     "Folder Select Dialog Mailvane Mailvane Plus|",
     "    StartPath = The path to the folder to display when the dialog first opens.\r"
     "    Prompt = An optional prompt or message to display on the dialog."},
    {2110, "Mailvane_File_Size", "Mailvane_File_Size ( File )", 1, 1, kFullFlags,
     File_SizeFunctionCallback, "Returns the size of a file.", "File Size Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you need the size of."},
    {2120, "Mailvane_File_Timestamp", "Mailvane_File_Timestamp ( File {; CreationTimestamp } )", 0,
     -1, kFullFlags, File_TimestampFunctionCallback,
     "Returns the modification, or optionally the creation, timestamp of a file.",
     "File Timestamp Date Creation Modification Mailvane Mailvane Plus|",
     "    File = The path and file name of the file you need the timestamp of.\r"
     "    CreationTimestamp = If True, this returns the creation timestamp instead of the "
     "modification timestamp. [Default is False.]"},
    {2130, "Mailvane_File_Write",
     "Mailvane_File_Write ( Data ; File {; FileExistsAction {; CharacterSet {; LineEndingType {; "
     "IncludeUnicodeBOM }}}} )",
     1, -1, kFullFlags, File_WriteFunctionCallback, "Writes data out to a file.",
     "File Write Mailvane Mailvane Plus|",
     "    Data = The data to write.\r"
     "    File = The path and file name of the file to write.\r"
     "    FileExistsAction = Defines what happens if the file already exists:\r"
     "        Specify \"Abort\" to abort the function. [This is the default.]\r"
     "        Specify \"Overwrite\" to overwrite the file.\r"
     "        Specify \"Backup\" to rename the existing file before creating a new file.\r"
     "        Specify \"Append\" to append the new data to the end of the existing file.\r"
     "        Specify \"Unique\" to create a new file with a unique file name to write the data "
     "to.\r"
     "    CharacterSet = The character set for the file data. [Default is UTF-8.]\r"
     "    LineEndingType = The type of line endings to use:\r"
     "        Specify \"System\" to use the correct line endings for the system. [This is the "
     "default.]\r"
     "        Specify \"Mac\" for Macintosh stlye CR line endings.\r"
     "        Specify \"Win\" for Windows style CRLF line endings.\r"
     "        Specify \"Unix\" for Unix style LF line endings.\r"
     "        Specify \"None\" to not modify the line endings.\r"
     "    IncludeUnicodeBOM = If True, and the character set is a unicode set, and the file is "
     "being created, this will include a unicode byte order mark. [Default is False.]"},
};

// File Write offers the same character sets as Add Body's file.
constexpr auto kFileWriteDefinition = joinedLiterals(
    "<PluginStep>"
    "<Parameter ID=\"0\" Label=\"Data\" Type=\"calc\" DataType=\"text\" />"
    "<Parameter ID=\"1\" Label=\"File\" Type=\"calc\" DataType=\"text\" ShowInline=\"true\"/>"
    "<Parameter ID=\"2\" Label=\"File Exists Action\" Type=\"list\" Default=\"0\" >"
    "<Value ID=\"1\">Abort</Value><Value ID=\"2\">Overwrite</Value><Value ID=\"3\">Backup</Value>"
    "<Value ID=\"4\">Append</Value><Value ID=\"5\">Unique</Value></Parameter>"
    "<Parameter ID=\"3\" Label=\"Charater Set\" Type=\"list\" Default=\"0\" >",
    step_xml::kFileCharacterSetValues,
    "</Parameter>"
    "<Parameter ID=\"4\" Label=\"Line Ending Type\" Type=\"list\" Default=\"100\" >"
    "<Value ID=\"100\">System</Value><Value ID=\"1\">Mac (CR)</Value>"
    "<Value ID=\"3\">Windows (CRLF)</Value><Value ID=\"2\">Unix (LF)</Value>"
    "<Value ID=\"0\">None</Value></Parameter>"
    "<Parameter ID=\"5\" Label=\"Include Unicode BOM\" Type=\"bool\""
    " Default=\"kParam_Unchecked\" />"
    "</PluginStep>");

// The parameter definition of each step, constant text the host copies at registration.
const char *definitionOf(int16_t id) {
  switch (id) {
  // Copy and Move take the same two texts and have no Target, so one definition serves both. A
  // parameter added for only one of them would first need the cases split.
  case 7010: // File Copy
  case 7060: // File Move
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"Source\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"Destination\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // The only parameter is the file, and as with the other steps that change the disk no Target is
  // declared.
  case 7020: // File Delete
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // Both steps deliver a number into the Target, one for existence and one for the size, and both
  // ask for a single file, so the definition is shared.
  case 7030: // File Exists
  case 7100: // File Size
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"number\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // The first parameter has the data type container rather than text, so that the file itself can
  // be handed over and not a textual form of it. The order Container, Folder, File Name mirrors
  // Container, Path, SaveAs of the function.
  case 7040: // File Export
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"Container\" Type=\"calc\" DataType=\"container\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"Folder\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"2\" Label=\"File Name (Optional)\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // This is the one step whose Target is a container. By Reference starts unchecked, which agrees
  // with the function's documented default of False.
  case 7050: // File Import
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"container\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"By Reference\" Type=\"bool\" Default=\"kParam_Unchecked\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // Start and Amount are numeric and marked optional in their labels. Read Lines decides whether
  // they count characters or lines, and it starts unchecked, matching the function's default of
  // characters.
  case 7070: // File Read
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"Start (Optional)\" Type=\"calc\" DataType=\"number\" />"
           "<Parameter ID=\"2\" Label=\"Amount (Optional)\" Type=\"calc\" DataType=\"number\" />"
           "<Parameter ID=\"3\" Label=\"Read Lines\" Type=\"bool\" Default=\"kParam_Unchecked\" />"
           "</PluginStep>";
  // Neither parameter is marked optional, in line with the function, whose minimum and maximum are
  // both 2.
  case 7080: // File Rename
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"New Name\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // The dialog type is a list here, with 1 for the open dialog and 2 for the save dialog, whereas
  // the function takes the words "GetFile" and "PutFile". The value IDs must therefore stay in
  // step with what the step's callback expects.
  case 7090: // File Select With Dialog
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"Start Folder (Optional)\" Type=\"calc\""
           " DataType=\"text\" />"
           "<Parameter ID=\"1\" Label=\"Prompt (Optional)\" Type=\"calc\" DataType=\"text\" />"
           "<Parameter ID=\"2\" Label=\"Dialog Type\" Type=\"list\" Default=\"0\" >"
           "<Value ID=\"1\">Get File (Open)</Value><Value ID=\"2\">Put File (Save As)</Value>"
           "</Parameter>"
           "<Parameter ID=\"3\" Label=\"File Types (Optional)\" Type=\"calc\" DataType=\"text\" />"
           "</PluginStep>";
  // The Target has the data type timestamp, unlike the text or number Targets of the other steps.
  // The unchecked Creation Timestamp corresponds to the function's default, the modification time.
  case 7110: // File Timestamp
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"timestamp\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"Creation Timestamp\" Type=\"bool\""
           " Default=\"kParam_Unchecked\" />"
           "</PluginStep>";
  // This definition alone is assembled from pieces, because its character set list comes from a
  // constant kept elsewhere. The joined text lives at namespace scope, so the pointer returned
  // here stays valid after the call, just as the plain literals of the other cases do.
  case 7120: // File Write
    return kFileWriteDefinition.data();
  // The text equals that of File Delete except for the label, which is what the user of the step
  // sees, so the two cases cannot be merged.
  case 7130: // Folder Create
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"Folder\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // Delete Contents starts unchecked, so a newly added step does not ask for the contents of a
  // folder to be removed until the user ticks it.
  case 7140: // Folder Delete
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"Folder\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"Delete Contents\" Type=\"bool\""
           " Default=\"kParam_Unchecked\" />"
           "</PluginStep>";
  // This has the layout of File Exists with a numeric Target, kept apart because the label has to
  // say Folder.
  case 7150: // Folder Exists
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"number\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"Folder\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // The list numbers 1 to 9 follow the order in which the function's help names its types, from
  // "Database" as 1 to "Plugin" as 9. Adding a location means extending this list as well as the
  // function's help and the keywords of both.
  case 7160: // Folder Get Path
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ShowInline=\"true\">"
           "<Value ID=\"1\">Database</Value><Value ID=\"2\">Tabrix</Value>"
           "<Value ID=\"3\">Root</Value><Value ID=\"4\">Desktop</Value>"
           "<Value ID=\"5\">Preferences</Value><Value ID=\"6\">Temporary</Value>"
           "<Value ID=\"7\">Applications</Value><Value ID=\"8\">Documents</Value>"
           "<Value ID=\"9\">Plugin</Value></Parameter>"
           "</PluginStep>";
  // The three optional texts come in the order of the function's prototype: wildcard, field
  // separator, row separator. The defaults for them are described in the function's help and not
  // stated in this definition.
  case 7170: // Folder List
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"Path\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"Wildcard (Optional)\" Type=\"calc\" DataType=\"text\" />"
           "<Parameter ID=\"2\" Label=\"Field Separator (Optional)\" Type=\"calc\""
           " DataType=\"text\" />"
           "<Parameter ID=\"3\" Label=\"Row Separator (Optional)\" Type=\"calc\""
           " DataType=\"text\" />"
           "</PluginStep>";
  // The parameters have the same IDs and types as in File Rename, and only the first label
  // differs.
  case 7180: // Folder Rename
    return "<PluginStep>"
           "<Parameter ID=\"0\" Label=\"Folder\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "<Parameter ID=\"1\" Label=\"New Name\" Type=\"calc\" DataType=\"text\""
           " ShowInline=\"true\"/>"
           "</PluginStep>";
  // These are the first two parameters of File Select With Dialog under the same IDs 0 and 1. The
  // dialog type and the file types have no counterpart for folders.
  case 7190: // Folder Select With Dialog
    return "<PluginStep>"
           "<Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" ShowInline=\"true\"/>"
           "<Parameter ID=\"0\" Label=\"Start Folder (Optional)\" Type=\"calc\""
           " DataType=\"text\" />"
           "<Parameter ID=\"1\" Label=\"Prompt (Optional)\" Type=\"calc\" DataType=\"text\" />"
           "</PluginStep>";
  }
  // Each of the 19 ids in kScriptStepRows has a case above, so the table never leads here. A new
  // row needs its own case, or must join an existing one, before it is registered.
  return "";
}

// Steps in ascending id order: the function whose keywords and description the step shares (its
// own keywords where they differ), and the trace name.
struct ScriptStepRow {
  // The id serves twice: the host knows the step by it, and definitionOf finds the parameter
  // definition through it. Changing it in the table alone would separate the step from its
  // definition.
  int16_t id;
  // The name given to the host, written with spaces where the function's name has underscores.
  const char *name;
  // Used only for the debug line. It is stored because it cannot be derived by swapping spaces for
  // underscores: "Mailvane File Select With Dialog" is traced as "File_SelectWithDialog", with no
  // separators inside the operation.
  const char *traceName;
  tbx::ScriptStepCallback callback;
  // Must be an id present in kFunctionRows, since functionRow answers an unknown id with the first
  // row instead of an error, and the step would then show File Copy's texts.
  int16_t functionId;
  // A null pointer means that the function's keywords apply. A text given here has to end with its
  // bar, because the description is appended directly behind it.
  const char *ownKeywords;
};
// The position of a row is its bit in the mask given to fileChooseScriptSteps, so inserting or
// reordering rows changes what existing masks select. For instance, 0x5 selects rows 0 and 2, File
// Copy and File Exists. Folder Get Path is the one row with keywords of its own, which add
// "System" to those of its function.
const ScriptStepRow kScriptStepRows[] = {
    {7010, "Mailvane File Copy", "File_Copy", File_CopyScriptStepCallback, 2010, nullptr},
    {7020, "Mailvane File Delete", "File_Delete", File_DeleteScriptStepCallback, 2030, nullptr},
    {7030, "Mailvane File Exists", "File_Exists", File_ExistsScriptStepCallback, 2040, nullptr},
    {7040, "Mailvane File Export", "File_Export", File_ExportScriptStepCallback, 2050, nullptr},
    {7050, "Mailvane File Import", "File_Import", File_ImportScriptStepCallback, 2080, nullptr},
    {7060, "Mailvane File Move", "File_Move", File_MoveScriptStepCallback, 2090, nullptr},
    {7070, "Mailvane File Read", "File_Read", File_ReadScriptStepCallback, 2095, nullptr},
    {7080, "Mailvane File Rename", "File_Rename", File_RenameScriptStepCallback, 2100, nullptr},
    {7090, "Mailvane File Select With Dialog", "File_SelectWithDialog",
     File_SelectWithDialogScriptStepCallback, 2115, nullptr},
    {7100, "Mailvane File Size", "File_Size", File_SizeScriptStepCallback, 2110, nullptr},
    {7110, "Mailvane File Timestamp", "File_Timestamp", File_TimestampScriptStepCallback, 2120,
     nullptr},
    {7120, "Mailvane File Write", "File_Write", File_WriteScriptStepCallback, 2130, nullptr},
    {7130, "Mailvane Folder Create", "Folder_Create", Folder_CreateScriptStepCallback, 2020,
     nullptr},
    {7140, "Mailvane Folder Delete", "Folder_Delete", Folder_DeleteScriptStepCallback, 2035,
     nullptr},
    {7150, "Mailvane Folder Exists", "Folder_Exists", Folder_ExistsScriptStepCallback, 2055,
     nullptr},
    {7160, "Mailvane Folder Get Path", "Folder_GetPath", Folder_GetPathScriptStepCallback, 2065,
     "Folder Get Path Database Tabrix Root System Desktop Preferences Temporary Applications "
     "Documents Mailvane Mailvane Plus|"},
    {7170, "Mailvane Folder List", "Folder_List", Folder_ListScriptStepCallback, 2085, nullptr},
    {7180, "Mailvane Folder Rename", "Folder_Rename", Folder_RenameScriptStepCallback, 2112,
     nullptr},
    {7190, "Mailvane Folder Select With Dialog", "Folder_SelectWithDialog",
     Folder_SelectWithDialogScriptStepCallback, 2116, nullptr},
};

// A linear search by id, needed because the rows are not sorted: 2110 stands after 2116. The
// result refers into the constant table, so it stays valid for the life of the program. Every
// functionId used in kScriptStepRows is found, which keeps the fallback to the first row from
// being reached by the steps.
const FunctionRegistrationRow &functionRow(int16_t id) {
  for (const FunctionRegistrationRow &row : kFunctionRows)
    if (row.id == id)
      return row;
  return kFunctionRows[0];
}

// The step's own keywords, else those of its function.
const char *keywordsOf(const ScriptStepRow &row) {
  // Only null selects the function's keywords, so Folder Get Path gets its own text and the other
  // 18 steps share theirs with the function.
  return row.ownKeywords != nullptr ? row.ownKeywords : functionRow(row.functionId).keywords;
}

// The function's name without "Mailvane_".
std::string operationName(const char *name) {
  // sizeof counts the closing zero, hence the subtraction: 10 - 1 gives the 9 characters to skip,
  // and "Mailvane_File_Copy" becomes "File_Copy". The prefix is not checked, and a name shorter
  // than 9 characters would make substr throw, so the argument must be a name from kFunctionRows.
  return std::string(name).substr(sizeof("Mailvane_") - 1);
}

// Row n is chosen when bit n is set and lies within kUsedMaskBits. Row 3 tests 1 << 3 = 8, so a
// mask of 0xA chooses rows 1 and 3. The shift is defined only for rows below 32, which the table
// sizes keep.
bool chosen(uint32_t mask, size_t row) {
  return (mask & kUsedMaskBits & (uint32_t(1) << row)) != 0;
}

} // namespace

// Replaces the whole earlier choice rather than adding to it, and registers or removes nothing by
// itself. It has to run before fileRegisterFunctions for the choice to count. Bits are stored as
// given, and those above bit 18 are ignored when the rows are tested.
void fileChooseFunctions(uint32_t mask) {
  chosenFunctions = mask;
}

// Walks the table in order, builds the texts of each chosen row and registers it. The first error
// code ends the run and is returned, while rows registered before it stay registered. 0 means that
// all chosen rows succeeded, which includes the case where none was chosen.
int16_t fileRegisterFunctions(bool addHelp, bool fullFlags) {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(kFileFunctionSourceName, __LINE__, "fileRegisterFunctions");
  // The three text objects and the conversion buffer are created once and refilled for each row,
  // so every text has to be assigned anew before the registration call.
  tbx::TextUniquePtr name;
  tbx::TextUniquePtr prototype;
  tbx::TextUniquePtr description;
  // The same four characters are used by the unregistration and by the script steps. They have to
  // agree, because the host is given this id together with the function id to tell which function
  // is meant.
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  RegistrationText texts;
  // Asked once, since the host version cannot change during the loop. It decides between the two
  // registration calls below.
  const bool withDescription = envIsTb_15_0_Plus();
  const uint32_t flags = fullFlags ? kFullFlags : kPlainFlags;
  // The index is needed besides the row because it is also the bit number in the mask.
  for (size_t index = 0; index < std::size(kFunctionRows); ++index) {
    if (!chosen(chosenFunctions, index))
      continue;
    const FunctionRegistrationRow &row = kFunctionRows[index];
    // The debug scope may be null, so it is tested before a line is written. The test also avoids
    // building the trace text when there is no scope to take it.
    if (scope)
      scope->output(__LINE__,
                    ucstringFromUTF8String("Adding " + operationName(row.name) + " Function"));
    texts.assign(*name, {row.name});
    // The keywords come first and bring their own bar, giving for example "File Copy Mailvane
    // Mailvane Plus|Copies a file to a new location and/or a new name." The text is prepared on
    // older hosts too, although only the extended call passes it on.
    texts.assign(*description, {row.keywords, row.description});
    // The buffer is shared by all texts and rows, and the next call appends to it, so it is
    // emptied first to keep text from an earlier assignment out of this prototype.
    texts.units().clear();
    appendFunctionPrototype(texts.units(), row, addHelp);
    RegistrationText::assign(*prototype, texts.units());
    // Both calls receive the same id, limits, flags and callback, and the extended one adds the
    // description, for which the older call has no argument. The limits come straight from the
    // row: File_Copy passes 2 and 2, while File_Read, which has optional parameters, passes 0 and
    // -1.
    const tbx::errcode code =
        withDescription
            ? tbx::ExprEnv::RegisterExternalFunctionEx(*pluginId, row.id, *name, *prototype,
                                                       *description, row.minimumParameters,
                                                       row.maximumParameters, flags, row.callback)
            : tbx::ExprEnv::RegisterExternalFunction(*pluginId, row.id, *name, *prototype,
                                                     row.minimumParameters, row.maximumParameters,
                                                     flags, row.callback);
    if (code != 0)
      return code;
  }
  return 0;
}

void fileUnregisterFunctions() {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(kFileFunctionSourceName, __LINE__, "fileUnregisterFunctions");
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  // Goes through all rows without looking at the mask, so functions are still removed when the
  // choice was changed after they were registered. The results of the calls are ignored, and one
  // that fails does not stop the rest.
  for (const FunctionRegistrationRow &row : kFunctionRows)
    tbx::ExprEnv::UnRegisterExternalFunction(*pluginId, row.id);
}

// Works like fileChooseFunctions but on a separate mask, whose bits count the rows of
// kScriptStepRows. A mask meant for the functions would select different operations here.
void fileChooseScriptSteps(uint32_t mask) {
  chosenScriptSteps = mask;
}

// Follows the same course as fileRegisterFunctions, with the same early return on the first error,
// but it makes a single kind of call with no version check and takes its description from the
// function's row.
int16_t fileRegisterScriptSteps() {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(kFileFunctionSourceName, __LINE__, "fileRegisterScriptSteps");
  tbx::TextUniquePtr name;
  tbx::TextUniquePtr definition;
  tbx::TextUniquePtr description;
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  RegistrationText texts;
  for (size_t index = 0; index < std::size(kScriptStepRows); ++index) {
    if (!chosen(chosenScriptSteps, index))
      continue;
    const ScriptStepRow &row = kScriptStepRows[index];
    if (scope)
      scope->output(__LINE__, ucstringFromUTF8String(std::string("Adding ") + row.traceName +
                                                     " Script Step"));
    texts.assign(*name, {row.name});
    // Looked up by the step's id and not by the loop index, so the order of the cases in
    // definitionOf is free.
    texts.assign(*definition, {definitionOf(row.id)});
    // Keywords and description are fetched separately because a step may have its own keywords but
    // always takes the description of its function.
    texts.assign(*description, {keywordsOf(row), functionRow(row.functionId).description});
    const tbx::errcode code = tbx::ExprEnv::RegisterScriptStep(
        *pluginId, row.id, *name, *definition, *description, kScriptStepFlags, row.callback);
    if (code != 0)
      return code;
  }
  return 0;
}

// Hands out the constant table itself, which the caller must not free. All rows are included,
// whatever the mask says. The count is optional: a null pointer skips it, but then the caller has
// no other way here to learn the length.
const FunctionRegistrationRow *fileFunctionRows(size_t *count) {
  if (count != nullptr)
    *count = std::size(kFunctionRows);
  return kFunctionRows;
}

// The upper bound for the index of fileScriptStepText. It counts the whole table and not only the
// chosen steps.
size_t fileScriptStepCount() {
  return std::size(kScriptStepRows);
}

// The index is a table position from 0 up to fileScriptStepCount() - 1, not a step id, and it is
// not checked. The last text joins keywords and description in the same order as
// fileRegisterScriptSteps does, so the two should be changed together.
FileScriptStepText fileScriptStepText(size_t index) {
  const ScriptStepRow &row = kScriptStepRows[index];
  return {row.id, row.name, definitionOf(row.id),
          std::string(keywordsOf(row)) + functionRow(row.functionId).description};
}

// Enters the five functions in the shared record so that callers can reach them through its
// pointers. The reference matters: a copy would take the assignments and leave the record
// unchanged. Nothing is registered here, and each choose call still has to come before its
// register call.
void installFileFunctions() {
  FileFunctionRegistrationCalls &calls = fileFunctionRegistrationCalls();
  calls.chooseFunctions = fileChooseFunctions;
  calls.registerFunctions = fileRegisterFunctions;
  calls.unregisterFunctions = fileUnregisterFunctions;
  calls.chooseScriptSteps = fileChooseScriptSteps;
  calls.registerScriptSteps = fileRegisterScriptSteps;
}
