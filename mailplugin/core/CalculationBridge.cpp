// The road into Tabrix's calculation engine: calculations, Get() functions and error texts.
#include "mailplugin/core/CalculationBridge.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginParameter.h"
#include "mailplugin/core/PluginParameterEx.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The host API version from which Get() functions are asked for by id.
constexpr int16_t kNativeGetFunctionAPIVersion = 60;
// Limits how much of a calculation reaches the debug log. The log message in envEvaluate spells
// out "first 100 chars" as plain text, so the two have to change together.
constexpr size_t kLoggedCalculationLength = 100;

// One row of the two lookup tables below. The code is the search key, and the text points to a
// string literal, so a pointer handed out by a lookup stays valid for the life of the module and
// is not to be freed.
struct CodeText {
  int32_t code;
  const char *text;
};

// Rows must stay in ascending order of code, because lookUp does a binary search; a row put in out
// of order can make itself or its neighbours impossible to find. Gaps are allowed: 305 and 411
// have no row, for instance, and ucstringFromTbError gives such codes its general text. Adjacent
// literals within a row are joined by the compiler, so a wrapped text needs its space before the
// break.
constexpr CodeText kErrorTexts[] = {
    {0, "No error"},
    {1, "User canceled action"},
    {2, "Memory error"},
    {3, "Command is unavailable (for example, wrong operating system, wrong mode, etc.)"},
    {4, "Command is unknown"},
    {5, "Command is invalid (for example, a Set Field script step does not have a calculation "
        "specified)"},
    {6, "File is read-only"},
    {7, "Running out of memory"},
    {8, "Empty result"},
    {9, "Insufficient privileges"},
    {10, "Requested data is missing"},
    {11, "Name is not valid"},
    {12, "Name already exists"},
    {13, "File or object is in use"},
    {14, "Out of range"},
    {15, "Can't divide by zero"},
    {16, "Operation failed, request retry (for example, a user query)"},
    {17, "Attempt to convert foreign character set to UTF-16 failed"},
    {18, "Client must provide account information to proceed"},
    {19, "String contains characters other than A-Z, a-z, 0-9 (ASCII)"},
    {20, "Command/operation canceled by triggered script"},
    {100, "File is missing"},
    {101, "Record is missing"},
    {102, "Field is missing"},
    {103, "Relationship is missing"},
    {104, "Script is missing"},
    {105, "Layout is missing"},
    {106, "Table is missing"},
    {107, "Index is missing"},
    {108, "Value list is missing"},
    {109, "Privilege set is missing"},
    {110, "Related tables are missing"},
    {111, "Field repetition is invalid"},
    {112, "Window is missing"},
    {113, "Function is missing"},
    {114, "File reference is missing"},
    {115, "Menu set is missing"},
    {116, "Layout object is missing"},
    {117, "Data source is missing"},
    {118, "Theme is missing"},
    {130, "Files are damaged or missing and must be reinstalled"},
    {131, "Language pack files are missing (such as template files)"},
    {200, "Record access is denied"},
    {201, "Field cannot be modified"},
    {202, "Field access is denied"},
    {203, "No records in file to print, or password doesn't allow print access"},
    {204, "No access to field(s) in sort order"},
    {205, "User does not have access privileges to create new records; import will overwrite "
          "existing data"},
    {206, "User does not have password change privileges, or file is not modifiable"},
    {207, "User does not have sufficient privileges to change database schema, or file is not "
          "modifiable"},
    {208, "Password does not contain enough characters"},
    {209, "New password must be different from existing one"},
    {210, "User account is inactive"},
    {211, "Password has expired"},
    {212, "Invalid user account and/or password; please try again"},
    {213, "User account and/or password does not exist"},
    {214, "Too many login attempts"},
    {215, "Administrator privileges cannot be duplicated"},
    {216, "Guest account cannot be duplicated"},
    {217, "User does not have sufficient privileges to modify administrator account"},
    {218, "Password and verify password do not match"},
    {300, "File is locked or in use"},
    {301, "Record is in use by another user"},
    {302, "Table is in use by another user"},
    {303, "Database schema is in use by another user"},
    {304, "Layout is in use by another user"},
    {306, "Record modification ID does not match"},
    {307, "Transaction could not be locked because of a communication error with the host"},
    {308, "Theme is in use by another user"},
    {400, "Find criteria are empty"},
    {401, "No records match the request"},
    {402, "Selected field is not a match field for a lookup"},
    {403, "Exceeding maximum record limit for trial version of Tabrix Studio"},
    {404, "Sort order is invalid"},
    {405, "Number of records specified exceeds number of records that can be omitted"},
    {406, "Replace/Reserialize criteria are invalid"},
    {407, "One or both match fields are missing (invalid relationship)"},
    {408, "Specified field has inappropriate data type for this operation"},
    {409, "Import order is invalid"},
    {410, "Export order is invalid"},
    {412, "Wrong version of Tabrix Studio used to recover file"},
    {413, "Specified field has inappropriate field type"},
    {414, "Layout cannot display the result"},
    {415, "One or more required related records are not available"},
    {416, "Primary key required from data source table"},
    {417, "Database is not a supported data source"},
    {500, "Date value does not meet validation entry options"},
    {501, "Time value does not meet validation entry options"},
    {502, "Number value does not meet validation entry options"},
    {503, "Value in field is not within the range specified in validation entry options"},
    {504, "Value in field is not unique as required in validation entry options"},
    {505, "Value in field is not an existing value in the database file as required in validation "
          "entry options"},
    {506, "Value in field is not listed on the value list specified in validation entry option"},
    {507, "Value in field failed calculation test of validation entry option"},
    {508, "Invalid value entered in Find mode"},
    {509, "Field requires a valid value"},
    {510, "Related value is empty or unavailable"},
    {511, "Value in field exceeds maximum field size"},
    {512, "Record was already modified by another user"},
    {513, "Record must have a value in some field to be created"},
    {600, "Print error has occurred"},
    {601, "Combined header and footer exceed one page"},
    {602, "Body doesn't fit on a page for current column setup"},
    {603, "Print connection lost"},
    {700, "File is of the wrong file type for import"},
    {706, "EPSF file has no preview image"},
    {707, "Graphic translator cannot be found"},
    {708, "Can't import the file or need color monitor support to import file"},
    {709, "QuickTime movie import failed"},
    {710, "Unable to update QuickTime file reference because the database file is read-only"},
    {711, "Import translator cannot be found"},
    {714, "Password privileges do not allow the operation"},
    {715, "Specified Excel worksheet or named range is missing"},
    {716, "A SQL query using DELETE, INSERT, or UPDATE is not allowed for ODBC import"},
    {717, "There is not enough XML/XSL information to proceed with the import or export"},
    {718, "Error in parsing XML file (from Xerces)"},
    {719, "Error in transforming XML using XSL (from Xalan)"},
    {720, "Error when exporting; intended format does not support repeating fields"},
    {721, "Unknown error occurred in the parser or the transformer"},
    {722, "Cannot import data into a file that has no fields"},
    {723, "You do not have permission to add records to or modify records in the target table"},
    {724, "You do not have permission to add records to the target table"},
    {725, "You do not have permission to modify records in the target table"},
    {726, "There are more records in the import file than in the target table; not all records "
          "were imported"},
    {727, "There are more records in the target table than in the import file; not all records "
          "were updated"},
    {729, "Errors occurred during import; records could not be imported"},
    {730, "Unsupported Excel version (convert file to Excel 2000 format or a later supported "
          "version and try again)"},
    {731, "File you are importing from contains no data"},
    {732, "This file cannot be inserted because it contains other files"},
    {733, "A table cannot be imported into itself"},
    {734, "This file type cannot be displayed as a picture"},
    {735, "This file type cannot be displayed as a picture; it will be inserted and displayed as a "
          "file"},
    {736, "Too much data to export to this format; it will be truncated"},
    {737, "Bindle table you are importing is missing"},
    {800, "Unable to create file on disk"},
    {801, "Unable to create temporary file on System disk"},
    {802, "Unable to open file (Invalid database name; File is closed in Tabrix Hub; Invalid "
          "permission; etc.)"},
    {803, "File is single user or host cannot be found"},
    {804, "File cannot be opened as read-only in its current state"},
    {805, "File is damaged; use Recover command"},
    {806, "File cannot be opened with this version of Tabrix Studio"},
    {807, "File is not a Tabrix Studio file or is severely damaged"},
    {808, "Cannot open file because access privileges are damaged"},
    {809, "Disk/volume is full"},
    {810, "Disk/volume is locked"},
    {811, "Temporary file cannot be opened as Tabrix Studio file"},
    {813, "Record Synchronization error on network"},
    {814, "File(s) cannot be opened because maximum number is open"},
    {815, "Couldn't open lookup file"},
    {816, "Unable to convert file"},
    {817, "Unable to open file because it does not belong to this solution"},
    {819, "Cannot save a local copy of a remote file"},
    {820, "File is in the process of being closed"},
    {821, "Host forced a disconnect"},
    {822, "TBQ files not found; reinstall missing files"},
    {823, "Cannot set file to single-user, guests are connected"},
    {824, "File is damaged or not a Tabrix file"},
    {825, "File is not authorized to reference the protected file"},
    {826, "File path specified is not a valid file path"},
    {850, "Path is not valid for the operating system"},
    {851, "Cannot delete an external file from disk"},
    {852, "Cannot write a file to the external storage"},
    {900, "General spelling engine error"},
    {901, "Main spelling dictionary not installed"},
    {902, "Could not launch the Help system"},
    {903, "Command cannot be used in a shared file"},
    {905, "No active field selected; command can only be used if there is an active field"},
    {906, "Current file is not shared; command can be used only if the file is shared"},
    {920, "Can't initialize the spelling engine"},
    {921, "User dictionary cannot be loaded for editing"},
    {922, "User dictionary cannot be found"},
    {923, "User dictionary is read-only"},
    {951, "An unexpected error occurred"},
    {954, "Unsupported XML grammar"},
    {955, "No database name"},
    {956, "Maximum number of database sessions exceeded"},
    {957, "Conflicting commands"},
    {958, "Parameter missing"},
    {959, "Custom Web Gate technology disabled"},
    {960, "Parameter is invalid"},
    {1200, "Generic calculation error"},
    {1201, "Too few parameters in the function"},
    {1202, "Too many parameters in the function"},
    {1203, "Unexpected end of calculation"},
    {1204, "Number, text constant, field name or \"(\" expected"},
    {1205, "Comment is not terminated with \"*/\""},
    {1206, "Text constant must end with a quotation mark"},
    {1207, "Unbalanced parenthesis"},
    {1208, "Operator missing, function not found or \"(\" not expected"},
    {1209, "Name (such as field name or layout name) is missing"},
    {1210, "Plug-in function has already been registered"},
    {1211, "List usage is not allowed in this function"},
    {1212, "An operator (for example, +, -, *) is expected here"},
    {1213, "This variable has already been defined in the Let function"},
    {1214, "AVERAGE, COUNT, EXTEND, GETREPETITION, MAX, MIN, NPV, STDEV, SUM and GETSUMMARY: "
           "expression found where a field alone is needed"},
    {1215, "This parameter is an invalid Get function parameter"},
    {1216, "Only Summary fields allowed as first argument in GETSUMMARY"},
    {1217, "Break field is invalid"},
    {1218, "Cannot evaluate the number"},
    {1219, "A field cannot be used in its own formula"},
    {1220, "Field type must be normal or calculated"},
    {1221, "Data type must be number, date, time, or timestamp"},
    {1222, "Calculation cannot be stored"},
    {1223, "Function referred to is not yet implemented"},
    {1224, "Function referred to does not exist"},
    {1225, "Function referred to is not supported in this context"},
    {1300, "The specified name can't be used"},
    {1400, "ODBC client driver initialization failed; make sure the ODBC client drivers are "
           "properly installed"},
    {1401, "Failed to allocate environment (ODBC)"},
    {1402, "Failed to free environment (ODBC)"},
    {1403, "Failed to disconnect (ODBC)"},
    {1404, "Failed to allocate connection (ODBC)"},
    {1405, "Failed to free connection (ODBC)"},
    {1406, "Failed check for SQL API (ODBC)"},
    {1407, "Failed to allocate statement (ODBC)"},
    {1408, "Extended error (ODBC)"},
    {1409, "Error (ODBC)"},
    {1413, "Failed communication link (ODBC)"},
    {1414, "SQL statement is too long"},
    {1450, "Action requires PHP privilege extension"},
    {1451, "Action requires that current file be remote"},
    {1501, "SMTP Authentication failed"},
    {1502, "Connection refused by SMTP server"},
    {1503, "Error with SSL"},
    {1504, "SMTP server requires the connection to be encrypted"},
    {1505, "Specified authentication is not supported by SMTP server"},
    {1506, "Email(s) could not be sent successfully"},
    {1507, "Unable to log in to the SMTP server"},
    {1550, "Cannot load the plug-in or the plug-in is not a valid plug-in"},
    {1551, "Cannot install the plug-in. Cannot delete an existing plug-in or cannot write to the "
           "folder or disk"},
    {1626, "Protocol is not supported"},
    {1627, "Authentication failed"},
    {1628, "There was an error with SSL"},
    {1629, "Connection timed out; the timeout value is 60 seconds"},
    {1630, "URL format is incorrect"},
    {1631, "Connection failed"},
};

// Maps the id of a Get() function to the calculation text that yields the same value, for hosts
// that are not asked by id. The order must ascend here too. The ids 1087 and 1114 have no row, so
// their lookup ends in an empty name. Each text is evaluated as it stands, so it has to be a
// complete expression with its parentheses, such as "Get(FileName)" for 1005.
constexpr CodeText kGetFunctionNames[] = {
    {1001, "Get(ApplicationVersion)"},
    {1002, "Get(CurrentDate)"},
    {1003, "Get(LastError)"},
    {1004, "Get(ActiveFieldName)"},
    {1005, "Get(FileName)"},
    {1006, "Get(FileSize)"},
    {1007, "Get(FoundCount)"},
    {1008, "Get(HostName)"},
    {1009, "Get(LayoutCount)"},
    {1010, "Get(LayoutName)"},
    {1011, "Get(LayoutNumber)"},
    {1012, "Get(SystemLanguage)"},
    {1013, "Get(WindowMode)"},
    {1014, "Get(MultiUserState)"},
    {1015, "Get(PageNumber)"},
    {1016, "Get(SystemPlatform)"},
    {1017, "Get(ActivePortalRowNumber)"},
    {1018, "Get(PrinterName)"},
    {1019, "Get(TotalRecordCount)"},
    {1020, "Get(RecordNumber)"},
    {1021, "Get(ActiveRepetitionNumber)"},
    {1022, "Get(RequestCount)"},
    {1023, "Get(ScreenDepth)"},
    {1024, "Get(ScreenHeight)"},
    {1025, "Get(ScreenWidth)"},
    {1026, "Get(ScriptName)"},
    {1027, "Get(SortState)"},
    {1028, "Get(SystemVersion)"},
    {1029, "Get(CurrentTime)"},
    {1030, "Get(UserCount)"},
    {1031, "Get(UserName)"},
    {1032, "Get(AccountName)"},
    {1033, "Get(LastMessageChoice)"},
    {1034, "Get(CurrentPrivilegeSetName)"},
    {1035, "Get(ActiveModifierKeys)"},
    {1036, "Get(NetworkProtocol)"},
    {1037, "Get(RecordID)"},
    {1038, "Get(RecordModificationCount)"},
    {1039, "Get(ActiveFieldContents)"},
    {1040, "Get(FilePath)"},
    {1041, "Get(LastExternalErrorDetail)"},
    {1042, "Get(LayoutAccess)"},
    {1043, "Get(RecordAccess)"},
    {1044, "Get(HighContrastState)"},
    {1045, "Get(HighContrastColor)"},
    {1046, "Get(StatusAreaState)"},
    {1047, "Get(LayoutViewState)"},
    {1048, "Get(WindowName)"},
    {1049, "Get(WindowHeight)"},
    {1050, "Get(WindowLeft)"},
    {1051, "Get(WindowTop)"},
    {1052, "Get(WindowVisible)"},
    {1053, "Get(WindowWidth)"},
    {1054, "Get(SystemNICAddress)"},
    {1055, "Get(SystemIpAddress)"},
    {1056, "Get(ActiveFieldTableName)"},
    {1057, "Get(ActiveSelectionSize)"},
    {1058, "Get(ActiveSelectionStart)"},
    {1059, "Get(ApplicationLanguage)"},
    {1060, "Get(CurrentHostTimestamp)"},
    {1061, "Get(LayoutTableName)"},
    {1062, "Get(ScriptParameter)"},
    {1063, "Get(CurrentTimeStamp)"},
    {1064, "Get(WindowDesktopHeight)"},
    {1065, "Get(WindowDesktopWidth)"},
    {1066, "Get(WindowContentHeight)"},
    {1067, "Get(WindowContentWidth)"},
    {1068, "Get(CalculationRepetitionNumber)"},
    {1069, "Get(CurrentExtendedPrivileges)"},
    {1070, "Get(AllowAbortState)"},
    {1071, "Get(ErrorCaptureState)"},
    {1072, "Get(DesktopPath)"},
    {1073, "Get(DocumentsPath)"},
    {1074, "Get(TabrixPath)"},
    {1075, "Get(HostIPAddress)"},
    {1076, "Get(RequestOmitState)"},
    {1077, "Get(PreferencesPath)"},
    {1078, "Get(RecordOpenCount)"},
    {1079, "Get(RecordOpenState)"},
    {1080, "Get(ScriptResult)"},
    {1081, "Get(SystemDrive)"},
    {1082, "Get(TextRulerVisible)"},
    {1083, "Get(AllowFormattingBarState)"},
    {1084, "Get(UseSystemFormatsState)"},
    {1085, "Get(WindowZoomLevel)"},
    {1086, "Get(CustomMenuSetName)"},
    {1088, "Get(ActiveLayoutObjectName)"},
    {1089, "Get(TemporaryPath)"},
    {1090, "Get(HostApplicationVersion)"},
    {1091, "Get(TriggerModifierKeys)"},
    {1092, "Get(TriggerKeystroke)"},
    {1093, "Get(DocumentsPathListing)"},
    {1094, "Get(AccountPrivilegeSet)"},
    {1095, "Get(AccountExtendedPrivileges)"},
    {1096, "Get(QuickFindText)"},
    {1097, "Get(TriggerCurrentPanel)"},
    {1098, "Get(TriggerTargetPanel)"},
    {1099, "Get(WindowStyle)"},
    {1100, "Get(InstalledTbPlugins)"},
    {1101, "Get(UUID)"},
    {1102, "Get(PersistentID)"},
    {1103, "Get(ConnectionState)"},
    {1104, "Get(CurrentTimeUTCMilliseconds)"},
    {1105, "Get(Device)"},
    {1106, "Get(WindowOrientation)"},
    {1107, "Get(TriggerGestureInfo)"},
    {1108, "Get(EncryptionState)"},
    {1109, "Get(ScriptAnimation)"},
    {1110, "Get(ModifiedFields)"},
    {1111, "Get(NetworkType)"},
    {1112, "Get(ConnectionAttributes)"},
    {1113, "Get(ScreenScaleFactor)"},
    {1115, "Get(ApplicationArchitecture)"},
    {1116, "Get(TriggerExternalEvent)"},
    {1117, "Get(TouchKeyboardState)"},
    {1118, "Get(MenubarState)"},
    {1119, "Get(RegionMonitorEvents)"},
    {1120, "Get(AccountGroupName)"},
    {1121, "Get(ActiveRecordNumber)"},
    {1122, "Get(UUIDNumber)"},
    {1123, "Get(OpenDataFileInfo)"},
    {1124, "Get(AccountType)"},
};

// Finds the text for a code in a table sorted by code, given as a half-open range, and answers
// null when the table has no such row. The cost is logarithmic, but the result is right only while
// the table is sorted.
const char *lookUp(const CodeText *begin, const CodeText *end, int32_t code) {
  // lower_bound answers the first row whose code is not less than the key, which need not be a
  // match. The comparison takes the row first and the bare key second, the order in which
  // lower_bound passes them.
  const CodeText *found = std::lower_bound(
      begin, end, code, [](const CodeText &row, int32_t key) { return row.code < key; });
  // The test against end has to come first, since a code above the last row gives end, which must
  // not be read. Looking up 1632 among the error texts ends that way, while 305 lands on the row
  // for 306 and is turned down by the comparison of codes.
  return found != end && found->code == code ? found->text : nullptr;
}

// Writes an error to the debug log on behalf of the functions below. The line number comes in as a
// parameter so that the log shows the place of the call and not a line in this helper. The scope
// stays owned by the caller.
void logResult(FunctionDebug *scope, uint32_t line, const ucstring &error) {
  // A quiet call has no scope, and an empty error means success; neither leaves an entry.
  if (scope != nullptr && !error.empty())
    scope->output(line, error);
}

} // namespace

// Builds a readable message from a host error code by joining the table text and the number. Code
// 401 becomes "No records match the request (401)", and 305, which has no row, becomes "Unknown
// Error (305)". Negative codes take the second route as well, because the table starts at 0.
ucstring ucstringFromTbError(int32_t error) {
  const char *text = lookUp(std::begin(kErrorTexts), std::end(kErrorTexts), error);
  // The number is added in both cases, so that a code without a text can still be identified from
  // the message.
  return ucstringFromUTF8CStr(text != nullptr ? text : "Unknown Error") +
         ucstringFromString(" (" + std::to_string(error) + ")");
}

// Turns a Get() id into a calculation that envEvaluate can run: 1002 gives "Get(CurrentDate)". An
// id without a row gives an empty text, which envEvaluate refuses before the host is called, so an
// unknown id turns into an ordinary error message.
ucstring envGetFunctionNameToString(int16_t getFunctionId) {
  const char *text =
      lookUp(std::begin(kGetFunctionNames), std::end(kGetFunctionNames), getFunctionId);
  return text != nullptr ? ucstringFromUTF8CStr(text) : ucstring();
}

// Evaluates a calculation in the given environment and puts the value into *result. The other
// envEvaluate overloads end up here, as does envGet on hosts below the API version limit. The
// returned text is the verdict: empty for success, otherwise a message. tbError is optional and
// receives the host's numeric code, but it is written only once both arguments have passed their
// checks, so callers should judge success by the returned text.
ucstring envEvaluate(const tbx::ExprEnv &environment, const ucstring &calculation,
                     HLXVariable *result, bool quiet, int16_t *tbError, bool extractContainers) {
  // With quiet set the scope stays null, which is why the uses below test it first or go through
  // logResult. Otherwise it lives until the function returns, so that the entries made here, the
  // final error included, fall within it.
  std::unique_ptr<FunctionDebug> scope =
      quiet ? nullptr : openDebugScope(__FILE__, __LINE__, "envEvaluate (HLXVariable result)");
  ucstring error;
  // extractContainers is fixed at construction and governs how extract treats the value further
  // down. The converter is put to use only after a successful evaluation.
  PluginParameterEx converter(extractContainers);
  // This check precedes the one for a null result, so a call with both faults reports the missing
  // calculation. In both cases *result and *tbError stay as the caller left them.
  if (calculation.empty()) {
    error = "You must specify a Calculation."_uc;
  } else if (result == nullptr) {
    error = "Output Variable is NULL."_uc;
  } else {
    // Emptied before the evaluation, so that after a host error the caller finds no value left
    // over from an earlier call.
    result->clear(true);
    // A defined value is in place before the host is called; the real code replaces it after the
    // call.
    if (tbError != nullptr)
      *tbError = 0;
    if (scope)
      scope->output(__LINE__, "Evaluate (first 100 chars): "_uc +
                                  calculation.substr(0, kLoggedCalculationLength));
    // The expression and the value live until the end of this branch. That is why the extraction
    // into *result takes place inside it and not after the error handling.
    tbx::TextUniquePtr expression;
    tbx::DataUniquePtr value;
    // The length is passed separately and counts 16-bit units, not bytes or characters: a
    // character outside the Basic Multilingual Plane counts as two. The cast requires unichar to
    // have the same width and layout as uint16_t.
    expression->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(calculation.data()),
                                        static_cast<uint32_t>(calculation.size()));
    // The environment decides the context in which the host resolves the expression. The value may
    // be read only if the code is 0.
    const tbx::errcode code = environment.Evaluate(*expression, *value);
    // Together with the entry written before the call, this shows in a log whether the host came
    // back from an evaluation that hangs or crashes.
    if (scope)
      scope->output(__LINE__, std::string("Returned from Tabrix."));
    // Stored before the code is examined, so the caller gets the raw number for failures too, for
    // example 1204, while the returned text carries the wording and the same number in
    // parentheses.
    if (tbError != nullptr)
      *tbError = code;
    // Any code other than 0 skips the extraction and leaves *result in its cleared state.
    if (code != 0)
      error = "Error Evaluating; Tabrix Error: "_uc + ucstringFromTbError(code);
    else
      converter.extract(*value, result);
  }
  logResult(scope.get(), __LINE__, error);
  return error;
}

// Evaluates a calculation and delivers the value as text. It lets the HLXVariable overload do the
// work and converts afterwards, so the error texts and the handling of tbError are the same as
// there. calculation and *result must be different objects, since *result is emptied before
// calculation is read.
ucstring envEvaluate(const tbx::ExprEnv &environment, const ucstring &calculation, ucstring *result,
                     bool quiet, int16_t *tbError) {
  std::unique_ptr<FunctionDebug> scope =
      quiet ? nullptr : openDebugScope(__FILE__, __LINE__, "envEvaluate (ucstring result)");
  // Checked here because the inner call gets the address of a local variable and could not notice
  // a null output. The host is not called in this case, and *tbError keeps its value.
  if (result == nullptr) {
    const ucstring error = "Output String is NULL."_uc;
    logResult(scope.get(), __LINE__, error);
    return error;
  }
  // Clearing first means that a failed call leaves an empty text and not the previous one.
  result->clear();
  HLXVariable value;
  // Six arguments select the HLXVariable overload. The last one switches container extraction off,
  // as only the text form of the value is read here. quiet is passed on, so it silences both
  // levels.
  const ucstring error = envEvaluate(environment, calculation, &value, quiet, tbError, false);
  // The text is requested with CR line ends, the form that this function and the string version of
  // envGet both deliver. After an error the variable is not read.
  if (error.empty())
    *result = value.variableAsString(lineEndingCR);
  // The inner call has already logged the same error in its own scope. This entry records it for
  // the outer one, so a call that isn't quiet shows the error at both levels.
  logResult(scope.get(), __LINE__, error);
  return error;
}

// Evaluates a calculation and delivers the value as a list of texts. A value that is already a
// list is taken over entry by entry; anything else is turned into text and split into lines. The
// text "red", CR, "green" therefore gives two entries.
ucstring envEvaluate(const tbx::ExprEnv &environment, const ucstring &calculation,
                     ucstringlist *result, bool quiet, int16_t *tbError) {
  std::unique_ptr<FunctionDebug> scope =
      quiet ? nullptr : openDebugScope(__FILE__, __LINE__, "envEvaluate (ucstringlist result)");
  // As in the text version, a null output has to be caught before the inner call, which sees only
  // the local variable.
  if (result == nullptr) {
    const ucstring error = "Output List is NULL."_uc;
    logResult(scope.get(), __LINE__, error);
    return error;
  }
  // The old entries go before the evaluation, so a failure leaves an empty list.
  result->clear();
  HLXVariable value;
  const ucstring error = envEvaluate(environment, calculation, &value, quiet, tbError, false);
  if (error.empty()) {
    // A real list bypasses the text form. Sending it through the line splitter would break up an
    // entry that itself contains a line end.
    if (value.type() == varTypeList)
      *result = value.listValue();
    else
      stringlistSplitStringByLines(result, value.variableAsString(lineEndingCR), lineEndingNone,
                                   trimLineBoth);
  }
  logResult(scope.get(), __LINE__, error);
  return error;
}

// Fetches the value of a Get() function by its id. From host API version 60 the id goes straight
// to the host; below that it is translated to its name and evaluated as a calculation. With id
// 1005, version 59 evaluates "Get(FileName)" and version 60 calls EvaluateGetFunction(1005). As
// with envEvaluate, an empty return value means success.
ucstring envGet(const tbx::ExprEnv &environment, int16_t getFunctionId, HLXVariable *result,
                int16_t *tbError) {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "envGet (HLXVariable result)");
  ucstring error;
  // On this route the check for a null result is left to envEvaluate, which also resets and fills
  // tbError. An id missing from the name table arrives there as an empty calculation and yields
  // "You must specify a Calculation."; on the newer route the same id is passed to the host, whose
  // code decides.
  if (constTbAPIVersion() < kNativeGetFunctionAPIVersion) {
    error = envEvaluate(environment, envGetFunctionNameToString(getFunctionId), result, false,
                        tbError, false);
  } else if (result == nullptr) {
    error = "Output Variable is NULL."_uc;
  } else {
    // From here on the steps mirror envEvaluate: clear the output, zero the code, call the host,
    // store its code, then extract or report. A change to the contract of one belongs in the other
    // as well, or results would differ with the host version.
    result->clear(true);
    if (tbError != nullptr)
      *tbError = 0;
    tbx::DataUniquePtr value;
    // No expression text is needed here, so the name table plays no part and an id may work even
    // though it has no row there.
    const tbx::errcode code = environment.EvaluateGetFunction(getFunctionId, *value);
    if (tbError != nullptr)
      *tbError = code;
    if (code == 0) {
      // The plain converter is used on this route, without the container option that envEvaluate
      // offers. The older route gets its counterpart by passing false for extractContainers.
      PluginParameter converter;
      converter.extract(*value, result);
    } else {
      error = "Error Evaluating; Tabrix Error: "_uc + ucstringFromTbError(code);
    }
  }
  // On the older route envEvaluate has logged the error in its own scope already, and it is
  // recorded here once more for this one.
  logResult(scope.get(), __LINE__, error);
  return error;
}

// The text version of envGet. It chooses the route by host version itself, so that older hosts go
// directly to the text overload of envEvaluate.
ucstring envGet(const tbx::ExprEnv &environment, int16_t getFunctionId, ucstring *result,
                int16_t *tbError) {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "envGet (ucstring result)");
  ucstring error;
  // The type of result selects the text overload, which handles a null pointer with the same
  // message as the branch below. There the null check comes before the check for an empty
  // calculation, so a null output is reported even for an unknown id.
  if (constTbAPIVersion() < kNativeGetFunctionAPIVersion) {
    error =
        envEvaluate(environment, envGetFunctionNameToString(getFunctionId), result, false, tbError);
  } else if (result == nullptr) {
    error = "Output String is NULL."_uc;
  } else {
    result->clear();
    HLXVariable value;
    // This call meets the same version test again and, having passed it here, takes the route by
    // id. It receives the address of a local variable, so its own null check cannot fail, which is
    // why the output pointer is checked above.
    error = envGet(environment, getFunctionId, &value, tbError);
    if (error.empty())
      *result = value.variableAsString(lineEndingCR);
  }
  logResult(scope.get(), __LINE__, error);
  return error;
}
