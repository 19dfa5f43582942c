// The script steps' parameter definitions, written exactly as the host's script editor reads them,
// at compile time.
#include "fileplugin/core/ScriptSteps.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/FunctionRegistration.h"
#include "fileplugin/core/PluginState.h"

#include "host/sdk/TbWrapper.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

namespace varnel {

namespace {

// Writes the XML definitions of the plug-in's script steps while compiling, and registers the
// steps with the host or removes them at run time. Each row of kWrittenSteps calls step(), which
// turns Parameter descriptions into a DefinitionText. packDefinitions then copies the used
// characters into one array, and stepsOfTable makes kSteps, whose definitions are views into that
// array. registerScriptSteps and unregisterScriptSteps both walk kSteps in table order, stop at
// the first error and change gRegistrationCount as they go.
struct Choice {
  int id;
  const char *text;
};
using Choices = std::span<const Choice>;
using ValueList = std::initializer_list<Choice>;

// A parameter of a step, described; step() writes its element.
struct Parameter {
  // The kind decides which attributes appendElement writes and whether the element has children;
  // check comes out as the type "bool", the others under their own names.
  enum class Kind { target, calc, check, list };
  Kind kind;
  const char *dataType; // calc and check
  const char *label;
  // Written as the ID attribute for every kind but target, whose 0 is a filler that never reaches
  // the text.
  int id;
  const char *defaultValue; // null: no Default attribute
  // Stands in for the single blank that appendAttribute would write, because some definitions have
  // two blanks before Default. It must not be null when defaultValue is set, as append makes a
  // string_view of it.
  const char *blanksBeforeDefault;
  // A view, not a copy: the array behind it has to live until appendElement has written the
  // values.
  Choices choices; // list
};

// The null and zero members are never read for this kind, since appendElement returns before it
// reaches the data type, default and ID.
constexpr Parameter target(const char *label) {
  return {Parameter::Kind::target, nullptr, label, 0, nullptr, nullptr, {}};
}

constexpr Parameter calc(const char *dataType, const char *label, int id,
                         const char *defaultValue = nullptr) {
  return {Parameter::Kind::calc, dataType, label, id, defaultValue, " ", {}};
}

// The blanks are a parameter here because the checks differ: "Ignore case" of the Substitute step
// passes two, the others keep the one of the default argument.
constexpr Parameter check(const char *dataType, const char *label, int id,
                          const char *defaultValue = nullptr, const char *blanks = " ") {
  return {Parameter::Kind::check, dataType, label, id, defaultValue, blanks, {}};
}

// Leaves dataType null, which is how appendElement knows to write no DataType attribute. A null
// defaultValue is allowed too, as in the two metadata steps, whose Action has no Default.
constexpr Parameter list(const char *label, int id, const char *defaultValue, Choices values) {
  return {Parameter::Kind::list, nullptr, label, id, defaultValue, "  ", values};
}

// Only within the expression that writes the step: the choices are the list's own.
constexpr Parameter list(const char *label, int id, const char *defaultValue, ValueList values) {
  // The span points at the braced list's temporary array, which ends with the full expression.
  // That is long enough inside a step() call, which has copied the characters by then; a Parameter
  // kept in a variable would be left pointing at nothing.
  return list(label, id, defaultValue, Choices(values.begin(), values.size()));
}

// Room for the longest definition; a longer one does not compile.
constexpr std::size_t kDefinitionRoom = 2048;

// A definition written at compile time: the plug-in holds every definition as constant text,
// which registering reads and never builds.
struct DefinitionText {
  // Only the first `size` characters count. The zeros after them are unused room and no terminator
  // is relied on, so readers have to take the size along.
  char characters[kDefinitionRoom] = {};
  std::size_t size = 0;

  // Copies the piece as it is, without escaping. A label, default or choice text must therefore
  // hold no double quote, ampersand or less-than sign, which would break the XML around it.
  constexpr void append(std::string_view piece) {
    for (const char character : piece)
      characters[size++] = character;
  }
  // Takes numbers from 0 up; a negative one would give negative remainders and so characters that
  // are not digits. Twelve places are enough for the ten digits of the largest 32-bit int.
  constexpr void appendNumber(int number) {
    char digits[12] = {};
    int count = 0;
    // The test comes after the body so that 0 still yields one digit; the ID 0 of "Platform
    // native" depends on it.
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    // The digits were collected from the lowest up, so they are written backwards: 4200 is stored
    // as 0, 0, 2, 4 and comes out as 4200.
    while (count > 0)
      characters[size++] = digits[--count];
  }
  // Brings its own leading blank, so calls can follow an element name or each other directly:
  // "Type" and "calc" add a blank and then Type="calc".
  constexpr void appendAttribute(std::string_view name, std::string_view value) {
    append(" ");
    append(name);
    append("=\"");
    append(value);
    append("\"");
  }
  constexpr void appendIdAttribute(int id) {
    append(" ID=\"");
    appendNumber(id);
    append("\"");
  }
};

// Writes one parameter as an element, with the attributes in a fixed order: Type, DataType,
// ShowInline, Label, Default, ID. A target takes a shorter way with three attributes, and only a
// list has child elements.
constexpr void appendElement(DefinitionText &text, const Parameter &parameter) {
  text.append("<Parameter");
  if (parameter.kind == Parameter::Kind::target) {
    text.appendAttribute("Type", "target");
    text.appendAttribute("Label", parameter.label);
    text.appendAttribute("ShowInLine", "true");
    text.append("/>");
    return;
  }
  text.appendAttribute("Type", parameter.kind == Parameter::Kind::calc    ? "calc"
                               : parameter.kind == Parameter::Kind::check ? "bool"
                                                                          : "list");
  // Of the kinds that get this far only a list has no data type; the test also keeps a null
  // pointer from becoming a string_view, which is not allowed.
  if (parameter.dataType != nullptr)
    text.appendAttribute("DataType", parameter.dataType);
  text.appendAttribute("ShowInline", "true");
  text.appendAttribute("Label", parameter.label);
  // Written by hand instead of through appendAttribute, to control the blanks in front. A list
  // with default "1" and ID 3 gives two blanks, Default="1", one blank and ID="3".
  if (parameter.defaultValue != nullptr) {
    text.append(parameter.blanksBeforeDefault);
    text.append("Default=\"");
    text.append(parameter.defaultValue);
    text.append("\"");
  }
  text.appendIdAttribute(parameter.id);
  // A calc or check closes its own tag here; a list leaves the element open for its values and
  // closes it after the loop.
  if (parameter.kind != Parameter::Kind::list) {
    text.append("/>");
    return;
  }
  text.append(">");
  // The values keep the order of the array, while the ID names the choice, so an array can be
  // reordered for display without changing what its IDs mean.
  for (const Choice &choice : parameter.choices) {
    text.append("<Value");
    text.appendIdAttribute(choice.id);
    text.append(">");
    text.append(choice.text);
    text.append("</Value>");
  }
  text.append("</Parameter>");
}

// Wraps the elements, in the order given, in one PluginStep element. An empty list is valid and
// leaves just the two tags, 25 characters, as for "Stop DragAndDrop Handlers". Because it runs in
// a constant expression, writing past kDefinitionRoom stops the build instead of damaging memory.
constexpr DefinitionText step(std::initializer_list<Parameter> parameters) {
  DefinitionText text;
  text.append("<PluginStep>");
  for (const Parameter &parameter : parameters)
    appendElement(text, parameter);
  text.append("</PluginStep>");
  return text;
}

// The IDs are not positions: the seventh choice has 4200. The other encoding lists use the same ID
// for the same encoding, and a change here has to keep that agreement.
constexpr Choice kE7[]{{0, "Platform native"}, {1, "UTF-8"},
                       {2, "ASCII DOS"},       {3, "ASCII Windows"},
                       {4, "ASCII Mac"},       {5, "ISO-8859-1 (Windows Latin-1)"},
                       {4200, "Bytes Only"}};
// A view of the first five entries of kE7, which leaves out ISO-8859-1 and "Bytes Only". It
// depends on the order of kE7: an entry inserted among the first five there would push "ASCII Mac"
// out of this list.
constexpr Choices kE5 = Choices(kE7).first(5);
// The same five IDs as kE5 with UTF-8 placed first, so it cannot be a view of kE7 and has to be
// kept equal to it by hand.
constexpr Choice kU5[]{
    {1, "UTF-8"}, {0, "Platform Native"}, {2, "ASCII DOS"}, {3, "ASCII Windows"}, {4, "ASCII Mac"}};
// The seven encodings of kE7 with UTF-8 first; an encoding added to one of the two does not appear
// in the other by itself.
constexpr Choice kU7[]{{1, "UTF-8"},        {0, "Platform Native"},
                       {2, "ASCII DOS"},    {3, "ASCII Windows"},
                       {4, "ASCII Mac"},    {5, "ISO-8859-1 (Windows Latin-1)"},
                       {4200, "Bytes Only"}};
// Has no DOS entry, so the IDs run 0, 1, 3, 4. The gap has to stay, or the Windows and Mac choices
// would no longer carry the IDs they have in the other lists.
constexpr Choice kE4[]{
    {0, "Platform native"}, {1, "UTF-8"}, {3, "ASCII Windows"}, {4, "ASCII Mac"}};
constexpr Choice kLE[]{{0, "Don't change"}, {1, "CR to CRLF (Windows)"}};

// Labels the target of the steps that hand back an error code; steps that hand back something else
// name their target "Result" or "Thumbnail".
constexpr const char *kError = "Result (error)";

// The steps as written at compile time, each definition in room of its own; only the packed
// form below is kept in the plug-in.
struct WrittenStep {
  // Becomes both the ID under which the host registers the step and the one by which
  // unregisterScriptSteps removes it.
  int16_t id;
  const char *name;
  // Carries the full 2048 characters of room whatever the step needs, which is why these rows are
  // packed rather than used at run time.
  DefinitionText definition;
  // Starts with a vertical bar in every row; the bar is passed to the host along with the rest of
  // the text.
  const char *description;
};

// The order of the rows is the order of registering and of removing. Within a row the parameters
// appear in the order written, but their IDs are set by hand and need not follow it: "Action" of
// the control step has ID 3 and stands before "Password" with ID 2, and "Set File Attributes" goes
// from 1 to 3. Moving a parameter should leave its ID alone. A row added here enlarges the count,
// the packed text and kSteps without further edits.
constexpr WrittenStep kWrittenSteps[] = {
    {kAppendToFileStepId, "Append to File",
     step({target(kError), calc("text", "FilePath", 1), calc("text", "Text to append", 2),
           list("Encoding", 3, "1", kE7), list("Line endings", 4, "0", kLE)}),
     "|Append characters to an existing file."},
    {kContentsDialogStepId, "Get File Contents with Dialog",
     step({target("Result"), calc("text", "Prompt", 1), calc("text", "Initial folder", 2),
           list("Encoding", 3, "1", kE5), check("text", "Convert to Tabrix line endings", 4)}),
     "|Shows the user a file selection dialog, the contents of the selected file is returned."},
    {kControlStepId, "Enable/Disable Varnel File Plug-in",
     step({target(kError), list("Action", 3, "2", ValueList{{0, "Disable"}, {1, "Enable"}}),
           calc("text", "Password", 2)}),
     "|Controls the functions of the plug-in. You can disable and enable the functions of the "
     "plug-in."},
    {kCopyFileStepId, "Copy File",
     step({target(kError), calc("text", "Source filePath", 1),
           calc("text", "Destination filePath", 2)}),
     "|Copies a file to the specified path."},
    {kCopyFolderStepId, "Copy Folder",
     step({target(kError), calc("text", "Source folderPath", 1),
           calc("text", "Destination folderPath", 2)}),
     "|Copies a folder to the specified folder path."},
    {kCreateAliasStepId, "Create Alias",
     step({target(kError), calc("text", "Source path", 1),
           calc("text", "Destination aliasPath", 2)}),
     "|Create an alias file (or shortcut) from the source file or source folder."},
    {kCreateFileStepId, "Create File", step({target(kError), calc("text", "FilePath", 1)}),
     "|Creates a new empty file in the location indicated by the filePath."},
    {kCreateFolderStepId, "Create Folder", step({target(kError), calc("text", "FolderPath", 1)}),
     "|Creates a new (empty) folder."},
    {kCreateThumbnailStepId, "Create Thumbnail",
     step({target("Thumbnail"), calc("text", "FilePath", 1), calc("text", "Thumbnail name", 2),
           calc("number", "Thumbnail size", 3), check("text", "Make square", 4),
           list("Thumbnail Type", 5, "0", ValueList{{0, "JPEG"}, {1, "PNG"}})}),
     "|Creates a thumbnail (a small image of normally 80x80 pixels) from an image file and "
     "returns it."},
    {kCreateZipStepId, "Create Zip",
     step({target(kError), calc("text", "Source path", 1), calc("text", "Destination Zip file", 2),
           calc("number", "Timeout (secs; optional)", 3)}),
     "|Create a ZIP file, from the specified file or folder."},
    {kDeleteFileStepId, "Delete File", step({target(kError), calc("text", "FilePath", 1)}),
     "|Deletes the file indicated by the filePath."},
    {kDeleteFolderStepId, "Delete Folder",
     step({target(kError), calc("text", "FolderPath", 1),
           check("text", "Delete all subfolders", 2)}),
     "|Deletes the folder indicated by the folderPath."},
    {kAddDragAndDropStepId, "Add DragAndDrop Handler",
     step({target(kError), calc("text", "File name", 1), calc("text", "Script name", 2),
           calc("text", "Field bounds", 3),
           list("Cursor type", 4, "0", ValueList{{0, "Link Cursor"}, {1, "Copy Cursor"}}),
           check("text", "Allow Mail Drops", 5), check("text", "Scroll the drop zone", 6)}),
     "|Add a drag and drop handler for dropping files and folders onto a Tabrix window."},
    {kStopDragAndDropStepId, "Stop DragAndDrop Handlers", step({}),
     "|Stops the drag and drop handlers."},
    {kExecuteShellStepId, "Execute Shell",
     step({target("Result"), calc("number", "Shell command", 1),
           calc("number", "Timeout (secs; optional)", 2),
           check("number", "Wait on result", 3, "true"), list("Encoding", 4, "1", kU5),
           calc("number", "Wait time after exit (seconds)", 5, "0"),
           check("number", "Show command window (Windows)", 6, "0")}),
     "|Execute a command in the (UNIX or Windows) shell of the operating system."},
    {kInsertContentsStepId, "Insert in File",
     step({target(kError), calc("text", "Source filePath", 1),
           calc("text", "Destination filePath (optional)", 2), calc("text", "Text to insert", 3),
           calc("number", "Position", 4), list("Encoding", 5, "1", kU7),
           list("Line endings", 6, "0", kLE)}),
     "|Inserts text into a file, at the specified position."},
    {kLaunchApplicationStepId, "Launch Application",
     step({target(kError), calc("text", "FilePath", 1), calc("text", "Parameters (optional)", 2)}),
     "|Launch an application."},
    {kLaunchFileStepId, "Launch File", step({target(kError), calc("text", "FilePath", 1)}),
     "|Opens a file with the application that has registered it. This is the same application "
     "that would open it if you would manually double-click it."},
    {kOpenFolderStepId, "Open Folder", step({target(kError), calc("text", "FolderPath", 1)}),
     "|Opens a folder in the Finder (on Mac OS) or in Windows Explorer."},
    {kMountDiskStepId, "Mount Disk",
     step({target(kError), calc("text", "Zone", 1), calc("text", "Server", 2),
           calc("text", "Disk", 3), calc("text", "User name", 4), calc("text", "Password", 5),
           check("text", "Reuse drive letter (Windows)", 6)}),
     "|Connect to a shared network volume, by mounting the disk. You can then for example read "
     "or save files on this disk."},
    {kMoveFileStepId, "Move File",
     step({target(kError), calc("text", "Source filePath", 1),
           calc("text", "Destination filePath", 2),
           check("text", "Allow different volumes", 3, "false")}),
     "|Moves (or renames) a file from one disk location to another."},
    {kMoveFolderStepId, "Move Folder",
     step({target(kError), calc("text", "Source folderPath", 1),
           calc("text", "Destination folderPath", 2)}),
     "|Moves a folder to the specified folder path. Can also be used to rename the folder."},
    {kRevealFileStepId, "Reveal File", step({target(kError), calc("text", "FilePath", 1)}),
     "|Reveals a file in the Finder or Explorer."},
    {kRevealFolderStepId, "Reveal Folder", step({target(kError), calc("text", "FolderPath", 1)}),
     "|Reveals a folder in the Finder or Explorer."},
    {kSaveFileDialogStepId, "Show Save File Dialog",
     step({target("Result"), calc("text", "Prompt", 1), calc("text", "Default name", 2),
           calc("text", "Initial folder", 3)}),
     "|Presents the user with a dialog, in which the user can specify where to save a file. The "
     "function returns with the filePath of the chosen file."},
    {kSelectFileDialogStepId, "Show Select File Dialog",
     step({target("Result"), calc("text", "Prompt", 1), calc("text", "Initial folder", 2),
           check("text", "Allow multiple selection", 3, "false"),
           check("text", "Show invisibles", 4, "false"),
           check("text", "Allow package selection", 5, "false"),
           check("text", "Allow navigate into packages", 6, "false")}),
     "|Presents the user with a standard dialog and displays all files in a directory."},
    {kSelectFolderDialogStepId, "Show Select Folder Dialog",
     step({target("Result"), calc("text", "Prompt", 1), calc("text", "Initial folder", 2)}),
     "|With this function the user can select a folder on disk. The function will show the user "
     "a standard dialog with the hierarcy of folders on the computer."},
    {kSetContentsOfFileStepId, "Set Contents of File",
     step({target(kError), calc("text", "FilePath", 1), calc("text", "Text to set", 2),
           list("Encoding", 3, "1", kE7), list("Line endings", 4, "0", kLE)}),
     "|Sets the contents of a file with the text."},
    {kSetFileAttributesStepId, "Set File Attributes",
     step({target(kError), calc("text", "FilePath", 1),
           list("Lock", 3, "0", ValueList{{0, "Don't change"}, {1, "Off"}, {2, "On"}}),
           list("Visibility", 4, "0",
                ValueList{{0, "Don't change"}, {1, "Make visible"}, {2, "Hide"}}),
           list("Archive bit", 5, "0", ValueList{{0, "Don't change"}, {1, "Clear"}, {2, "Set"}}),
           list("Finder label", 6, "0",
                ValueList{{0, "Don't change"},
                          {1, "No Label"},
                          {2, "1 (Gray)"},
                          {3, "2 (Green)"},
                          {4, "2 (Purple)"},
                          {5, "4 (Blue)"},
                          {6, "5 (Yellow)"},
                          {7, "6 (Red)"},
                          {8, "7 (Orange)"}})}),
     "|Sets an attribute of the file specified by the filePath."},
    {kSetFinderCommentStepId, "Set Finder Comment",
     step({target(kError), calc("text", "FilePath", 1), calc("text", "Comment text", 2)}),
     "|Sets the (Spotlight) comment of a file. You can see this with Get info in the Finder "
     "(Mac OS only)"},
    {kSetImageMetaDataStepId, "Set MetaData of Image File",
     step({target(kError), calc("text", "Source filePath", 1),
           calc("text", "Destination filePath (optional)", 2),
           list("Action", 4, nullptr, ValueList{{1, "Set IPTC"}, {2, "Set EXIF"}}),
           calc("text", "Metadata block", 3), list("Encoding", 5, "1", kE4)}),
     "|Sets metadata into an image file. Metadata can contain a description of the image, "
     "copyright information, etc."},
    {kSetTimestampCreatedStepId, "Set Timestamp Created",
     step({target(kError), calc("text", "FilePath", 1), calc("timestamp", "Timestamp", 2)}),
     "|Sets the creation date/time of the file specified by the filePath."},
    {kSetTimestampModifiedStepId, "Set Timestamp Modified",
     step({target(kError), calc("text", "FilePath", 1), calc("timestamp", "Timestamp", 2)}),
     "|Sets the modification date/time of the file specified by the filePath."},
    {kSubstituteStepId, "Substitute in File",
     step({target(kError), calc("text", "Source filePath", 1),
           calc("text", "Destination filePath (optional)", 2), calc("text", "Search string", 3),
           calc("text", "Replace string", 4), check("text", "Ignore case", 5, "true", "  "),
           list("Encoding", 6, "1", kE7)}),
     "|Substitutes every occurrence of a specified set of characters in a (text) file with "
     "another set of characters you specify, and writes the revised file. The Substitute "
     "function is case sensitive."},
    {kUnmountDiskStepId, "Unmount Disk", step({target(kError), calc("text", "Disk name", 1)}),
     "|Unmounts and ejects a remote or removable disk."},
    {kUnzipStepId, "UnZip",
     step({target(kError), calc("text", "Zip filePath", 1),
           calc("text", "Destination folderPath", 2),
           check("text", "Don't create archive folder", 3, "false"),
           check("text", "Overwrite Existing items", 4, "false"),
           calc("number", "Timeout (secs; optional)", 5)}),
     "|Expands a ZIP file into the specified folder."},
    {kExchangeFilesStepId, "Exchange Files",
     step({target(kError), calc("text", "FilePath 1", 1), calc("text", "FilePath 2", 2),
           check("text", "Allow different volumes", 3, "false")}),
     "|Exchanges two files on the same disk."},
    {kSetMovieMetaDataStepId, "Set MetaData of Movie",
     step({target(kError), calc("text", "Source filePath", 1),
           calc("text", "Destination filePath (optional)", 2),
           list("Action", 4, nullptr,
                ValueList{{2, "Set Title"},
                          {3, "Set Description"},
                          {4, "Set Creation Date"},
                          {5, "Set GPS Location"},
                          {1, "Set with XML"}}),
           calc("text", "Metadata", 3)}),
     "|Sets or changes metadata of a movie. Metadata can contain title, description, director, "
     "GPS."},
};

// Taken from the table, so the arrays sized by it cannot disagree with the number of rows.
constexpr std::size_t kStepCount = std::size(kWrittenSteps);

// Adds up the characters used, not the room reserved, and gives the array bound in
// PackedDefinitions. It has to be constexpr for that, and the table must be complete above it.
constexpr std::size_t definitionBytes() {
  std::size_t bytes = 0;
  for (const WrittenStep &written : kWrittenSteps)
    bytes += written.definition.size;
  return bytes;
}

// Every definition one after the other, in exactly the room they take.
struct PackedDefinitions {
  // No separator or terminator stands between two definitions, so a definition can be read only
  // with its start and its size together.
  char characters[definitionBytes()] = {};
  // Holds offsets, not pointers. With definitions of 300, 200 and 25 characters the starts are 0,
  // 300 and 500, and the array has 525 characters.
  std::size_t start[kStepCount] = {};
};

// Fills the array in one pass. It adds up the same sizes in the same order as definitionBytes, so
// `at` ends exactly at the array's length; if the two ever differed, a write past the end would
// fail the build.
constexpr PackedDefinitions packDefinitions() {
  PackedDefinitions packed;
  std::size_t at = 0;
  for (std::size_t index = 0; index < kStepCount; ++index) {
    // Noted before the copy moves `at` on, as it would otherwise be the start of the following
    // definition.
    packed.start[index] = at;
    const DefinitionText &definition = kWrittenSteps[index].definition;
    for (std::size_t character = 0; character < definition.size; ++character)
      packed.characters[at++] = definition.characters[character];
  }
  return packed;
}

// Has static storage, which the views in kSteps need: they point into this object for as long as
// the plug-in's code is loaded.
constexpr PackedDefinitions kPackedDefinitions = packDefinitions();

// Joins each row with its packed definition. The ID, name and description come from the row, the
// names and descriptions being string literals that outlive it.
constexpr std::array<ScriptStep, kStepCount> stepsOfTable() {
  std::array<ScriptStep, kStepCount> steps{};
  for (std::size_t index = 0; index < kStepCount; ++index) {
    const WrittenStep &written = kWrittenSteps[index];
    // The view takes its start from the packed array and its length from the written row, so both
    // must be read with the same index. Pointing into written.definition instead would give the
    // same text but make the plug-in carry the whole roomy table.
    steps[index] = {
        written.id, written.name,
        std::string_view(kPackedDefinitions.characters + kPackedDefinitions.start[index],
                         written.definition.size),
        written.description};
  }
  return steps;
}

// Evaluated while compiling, so the steps are ready before any start-up code runs and need no
// order of initialisation.
constexpr std::array<ScriptStep, kStepCount> kSteps = stepsOfTable();

} // namespace

// The span refers to constant data of static storage; callers may keep it while the code is loaded
// and have nothing to free.
std::span<const ScriptStep> scriptSteps() {
  return kSteps;
}

// Registers one step and returns the host's error, 0 for success. The host call takes host texts,
// so the three UTF-8 views are first put into the set that registrationTexts() lends; its contents
// are replaced by the next step and must not be expected to last. The definition travels in the
// member called prototype.
int16_t registerScriptStep(int16_t stepId, std::string_view name, std::string_view definition,
                           std::string_view description) {
  RegistrationTexts &texts = registrationTexts();
  assignUtf8(*texts.name, name);
  assignUtf8(*texts.prototype, definition);
  assignUtf8(*texts.description, description);
  // Every step is registered with the same entry, dispatchExternalCall, so the step ID handed over
  // here is what tells one step from another.
  const int16_t error =
      tbx::ExprEnv::RegisterScriptStep(getPluginId(), stepId, *texts.name, *texts.prototype,
                                       *texts.description, kScriptStepFlags, dispatchExternalCall);
  // Only a step the host accepted is counted, so a refusal leaves gRegistrationCount as it was.
  if (error == 0)
    ++gRegistrationCount;
  return error;
}

// Registers the steps in table order and returns the first error, or 0 when all were accepted.
// Nothing is rolled back: if the third step is refused, the first two stay registered and counted,
// and the rest are not tried.
int16_t registerScriptSteps() {
  int16_t error = 0;
  for (const ScriptStep &entry : scriptSteps()) {
    error = registerScriptStep(entry.id, entry.name, entry.definition, entry.description);
    if (error != 0)
      break;
  }
  return error;
}

// Meant to follow a complete registration, since it goes through the whole table and does not
// check which steps the host accepted. It too ends at the first error, leaving the later steps
// registered and still counted.
int16_t unregisterScriptSteps() {
  int16_t error = 0;
  for (const ScriptStep &entry : scriptSteps()) {
    // Counted down before the host is asked, so the count also drops for a step whose removal
    // returns an error.
    --gRegistrationCount;
    error = tbx::ExprEnv::UnRegisterScriptStep(getPluginId(), entry.id);
    if (error != 0)
      break;
  }
  return error;
}

} // namespace varnel
