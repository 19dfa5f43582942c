// The script steps of the plug-in: their table, registration and withdrawal.
#include "mailplugin/core/ScriptStepRegistration.h"

#include <iterator>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/FunctionRegistration.h"
#include "mailplugin/core/InstalledCallbacks.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/RegistrationText.h"
#include "mailplugin/core/StepDefinitionXML.h"
#include "mailplugin/core/VersionFunctions.h"

namespace {

// Holds the table of the plug-in's script steps and tells the host about them or takes them back.
// Callbacks are kept apart from the table in one shared collection: installScriptStepCallback adds
// to it, and pluginRegisterScriptSteps asks it for each row's callback and passes over rows that
// have none. A callback must therefore be installed before registration runs to take part in it.
// Registration works under the configuration lock, needs the PluginPrefs variable, and offers the
// file steps ahead of the table's own. Withdrawal needs neither and goes through the whole table,
// then through the range of file step ids.
constexpr int32_t kRegistrationLockTimeoutMilliseconds = 10000;
// Passed unchanged for every row of the table, so a step that needs other flags would need a
// column of its own.
constexpr uint32_t kScriptStepFlags = 0xFF007E;
// All 32 bits are set, so no file step is left out by the choice made before they are registered.
constexpr uint32_t kAllFileScriptSteps = 0xFFFFFFFFu;
// The ids of the file and folder steps, which offer no withdrawal of their own.
constexpr int16_t kFirstFileScriptStepId = 7010;
// Inclusive: the withdrawal loop still handles this id. A file step registered with a higher id
// would stay registered after pluginUnregisterScriptSteps until this bound is raised.
constexpr int16_t kLastFileScriptStepId = 7190;
// With this distance the range covers 7010, 7020 and so on up to 7190, which is 19 ids. An id
// between two of these would not be withdrawn.
constexpr int16_t kFileScriptStepIdStep = 10;

// Add Body offers the file steps' character sets for its file.
constexpr auto kAddBodyDefinition = joinedLiterals(
    "<PluginStep>"
    "<Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ShowInline=\"true\">"
    "<Value ID=\"1\">Text</Value><Value ID=\"2\">HTML</Value></Parameter>"
    "<Parameter ID=\"1\" Label=\"Location\" Type=\"list\" Default=\"0\" ShowInline=\"true\">"
    "<Value ID=\"2\">Header</Value><Value ID=\"1\">Main Content</Value>"
    "<Value ID=\"3\">Footer</Value></Parameter>"
    "<Parameter ID=\"2\" Label=\"Content\" Type=\"calc\" DataType=\"text\" />"
    "<Parameter ID=\"3\" Label=\"From File\" Type=\"bool\" Default=\"kParam_Unchecked\" />"
    "<Parameter ID=\"4\" Label=\"File Charater Set\" Type=\"list\" Default=\"0\" >",
    step_xml::kFileCharacterSetValues, "</Parameter></PluginStep>");

// The columns are id, name, trace name, callback, description and definition; the callback is
// nullptr in every row but Version's. A description has two parts joined by a bar: the step's name
// with short forms and product names, then a sentence. In the definitions, numbered parameters
// count from 0, while a Target parameter has no ID. List values carry their own IDs, which need
// not follow their order: Add Body lists Header as 2 before Main Content as 1. The rows are
// registered in the order they stand here.
const ScriptStepRegistrationRow kScriptStepRows[] = {
    {5010, "Mailvane Add Attachment", "AddAttachment", nullptr,
     "Add Attachment aa Mailvane Mailvane Plus|Add an attachment by file name to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"File\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5020, "Mailvane Add Attachment From Container", "AddAttachmentFromContainer", nullptr,
     "Add Attachment From Container aafc Mailvane Mailvane Plus|Add an attachment from a container "
     "to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Container\" Type=\"calc\" DataType=\"container\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5030, "Mailvane Add Attachment From Dialog", "AddAttachmentFromDialog", nullptr,
     "Add Attachment From Dialog aafd Mailvane Mailvane Plus|Presents the user with a dialog to "
     "choose an attachment to add to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Start Folder (Optional)\" Type=\"calc\" "
     "DataType=\"text\" /><Parameter ID=\"1\" Label=\"Prompt (Optional)\" Type=\"calc\" "
     "DataType=\"text\" /></PluginStep>"},
    {5040, "Mailvane Add Body", "AddBody", nullptr,
     "Add Body ab Mailvane Mailvane Plus|Add content to the body of an email.",
     kAddBodyDefinition.data()},
    {5050, "Mailvane Add Email Header", "AddEmailHeader", nullptr,
     "Add Email Header aeh Mailvane Mailvane Plus|Add a header line to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Header\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5060, "Mailvane Add Inline Image", "AddInlineImage", nullptr,
     "Add Inline Image aii Mailvane Mailvane Plus|Add an inline image to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ><Value "
     "ID=\"0\">HTML</Value></Parameter><Parameter ID=\"1\" Label=\"File\" Type=\"calc\" "
     "DataType=\"text\" ShowInline=\"true\"/></PluginStep>"},
    {5070, "Mailvane Add Inline Image From Container", "AddInlineImageFromContainer", nullptr,
     "Add Inline Image From Container aiifc Mailvane Mailvane Plus|Add an inline image from a "
     "container to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ><Value "
     "ID=\"0\">HTML</Value></Parameter><Parameter ID=\"1\" Label=\"Container\" Type=\"calc\" "
     "DataType=\"container\" ShowInline=\"true\"/></PluginStep>"},
    {5080, "Mailvane Add Inline Image From Dialog", "AddInlineImageFromDialog", nullptr,
     "Add Inline Image From Dialog aiifd Mailvane Mailvane Plus|Presents the user with a dialog to "
     "choose an inline image to add to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ><Value "
     "ID=\"0\">HTML</Value></Parameter><Parameter ID=\"1\" Label=\"Start Folder (Optional)\" "
     "Type=\"calc\" DataType=\"text\" /><Parameter ID=\"2\" Label=\"Prompt (Optional)\" "
     "Type=\"calc\" DataType=\"text\" /></PluginStep>"},
    {5090, "Mailvane Add Recipient", "AddRecipient", nullptr,
     "Add Recipient ar Mailvane Mailvane Plus|Add a To, CC, or BCC recipient to an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">To</Value><Value ID=\"2\">CC</Value><Value "
     "ID=\"3\">BCC</Value></Parameter><Parameter ID=\"1\" Label=\"Email\" Type=\"calc\" "
     "DataType=\"text\" ShowInline=\"true\"/></PluginStep>"},
    {5100, "Mailvane Clear", "Clear", nullptr,
     "Clear Mailvane Mailvane Plus|Clears all or some of the email content settings.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Items (Optional)\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5110, "Mailvane Connect", "Connect", nullptr,
     "Connect Mailvane Mailvane Plus|Opens a connection to the mail server.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Get Transcript\" Type=\"bool\" Default=\"kParam_Unchecked\" "
     "/></PluginStep>"},
    {5120, "Mailvane Disconnect", "Disconnect", nullptr,
     "Disconnect Mailvane Mailvane Plus|Closes the connection to the mail server.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Get Transcript\" Type=\"bool\" Default=\"kParam_Unchecked\" "
     "/></PluginStep>"},
    {5130, "Mailvane Get Send Value", "GetSendValue", nullptr,
     "Get Send Value gsv Mailvane Mailvane Plus|Gets one of the values used in the last sent "
     "email.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Which\" Type=\"list\" Default=\"0\" ShowInline=\"true\"><Value "
     "ID=\"1\">To</Value><Value ID=\"2\">CC</Value><Value ID=\"3\">BCC</Value><Value "
     "ID=\"4\">From</Value><Value ID=\"5\">Reply-To</Value><Value ID=\"6\">Subject</Value><Value "
     "ID=\"7\">Text Body</Value><Value ID=\"8\">HTML Body</Value><Value "
     "ID=\"9\">Attachments</Value><Value ID=\"10\">Inline Images</Value><Value "
     "ID=\"11\">Message-ID</Value></Parameter></PluginStep>"},
    {5140, "Mailvane Is Connected", "IsConnected", nullptr,
     "Is Connected ic Mailvane Mailvane Plus|Returns whether or not there is an active connection "
     "to the mail server.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"number\" /></PluginStep>"},
    {5150, "Mailvane Merge Text", "MergeText", nullptr,
     "Merge Text mt Mailvane Mailvane Plus|Performs a merge of the supplied text with fields from "
     "the database.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Text\" Type=\"calc\" DataType=\"text\" /></PluginStep>"},
    {5160, "Mailvane Quick Set", "QuickSet", nullptr,
     "Quick Set qs Mailvane Mailvane Plus|Sets several common email settings in a single step.",
     "<PluginStep><Parameter ID=\"0\" Label=\"From\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/><Parameter ID=\"1\" Label=\"To\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/><Parameter ID=\"2\" Label=\"Subject\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/><Parameter ID=\"3\" Label=\"Body\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5170, "Mailvane Send", "Send", nullptr,
     "Send Mailvane Mailvane Plus|Sends an email to the mail server, connecting and disconnecting "
     "if needed.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Get Transcript\" Type=\"bool\" Default=\"kParam_Unchecked\" /><Parameter "
     "ID=\"1\" Label=\"Show Result Dialog\" Type=\"bool\" Default=\"kParam_Unchecked\" "
     "/></PluginStep>"},
    {5180, "Mailvane Send With Dialog", "SendWithDialog", nullptr,
     "Send With Dialog swd Mailvane Mailvane Plus|Presents a dialog for the user to type and "
     "optionally send an email.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ShowInline=\"true\"><Value "
     "ID=\"1\">Simple</Value><Value ID=\"2\">Advanced</Value></Parameter><Parameter ID=\"1\" "
     "Label=\"Address List (Optional)\" Type=\"calc\" DataType=\"text\" /><Parameter ID=\"2\" "
     "Label=\"Merge Fields (Optional)\" Type=\"calc\" DataType=\"text\" /><Parameter ID=\"3\" "
     "Label=\"Containers (Optional)\" Type=\"calc\" DataType=\"text\" /><Parameter ID=\"4\" "
     "Label=\"Send Email\" Type=\"bool\" Default=\"kParam_Checked\" /><Parameter ID=\"5\" "
     "Label=\"Get Transcript\" Type=\"bool\" Default=\"kParam_Unchecked\" /><Parameter ID=\"6\" "
     "Label=\"Show Result Dialog\" Type=\"bool\" Default=\"kParam_Unchecked\" /></PluginStep>"},
    {5190, "Mailvane Set Authentication", "SetAuthentication", nullptr,
     "Set Authentication sa Mailvane Mailvane Plus|Sets the type of authentication used to connect "
     "to the mail server.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">None</Value><Value ID=\"2\">Default</Value><Value "
     "ID=\"3\">Plain</Value><Value ID=\"4\">Login</Value><Value ID=\"5\">CRAM-MD5</Value><Value "
     "ID=\"7\">Digest-MD5</Value><Value ID=\"8\">NTLM</Value><Value "
     "ID=\"6\">Auto</Value></Parameter><Parameter ID=\"1\" Label=\"Username (Optional)\" "
     "Type=\"calc\" DataType=\"text\" ShowInline=\"true\"/><Parameter ID=\"2\" Label=\"Password "
     "(Optional)\" Type=\"calc\" DataType=\"text\" /><Parameter ID=\"3\" Label=\"TLS Type\" "
     "Type=\"list\" Default=\"0\" ShowInline=\"true\"><Value ID=\"1\">None</Value><Value "
     "ID=\"2\">After Connect (StartTLS, Explicit)</Value><Value ID=\"3\">Before Connect (Secure "
     "Port, Implicit)</Value></Parameter></PluginStep>"},
    {5200, "Mailvane Set Character Set", "SetCharacterSet", nullptr,
     "Set Character Set scs Mailvane Mailvane Plus|Sets the character set to use for an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Charater Set\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">UCS-2</Value><Value ID=\"2\">UTF-8</Value><Value "
     "ID=\"3\">ISO-8859-1 (US-ASCII, Latin1)</Value><Value ID=\"4\">ISO-8859-2</Value><Value "
     "ID=\"5\">ISO-8859-3</Value><Value ID=\"6\">ISO-8859-4</Value><Value "
     "ID=\"7\">ISO-8859-5</Value><Value ID=\"8\">ISO-8859-6</Value><Value "
     "ID=\"9\">ISO-8859-9</Value><Value ID=\"10\">ISO-8859-15</Value><Value ID=\"11\">ISO-2022-JP "
     "(ShiftJIS)</Value><Value ID=\"12\">MacRoman</Value><Value "
     "ID=\"13\">MacCentEurope</Value><Value ID=\"14\">Windows-1250 "
     "(WinEasternEurope)</Value><Value ID=\"15\">Windows-1251 (WinCyrillic)</Value><Value "
     "ID=\"16\">Windows-1252 (WinASCII)</Value><Value ID=\"17\">Windows-1253 "
     "(WinGreek)</Value><Value ID=\"18\">Windows-1254 (WinTurkish)</Value><Value "
     "ID=\"19\">Windows-1255 (WinHebrew)</Value><Value ID=\"20\">Windows-1256 "
     "(WinArabic)</Value><Value ID=\"21\">Windows-1257 (WinBaltic)</Value><Value ID=\"22\">Big5 "
     "(ChineseTrad)</Value><Value ID=\"23\">GB2312 (ChineseSimp)</Value><Value ID=\"24\">KOI8-R "
     "(Cyrillic)</Value><Value ID=\"25\">KS-C-5601-1987 (Korean)</Value></Parameter></PluginStep>"},
    {5210, "Mailvane Set From", "SetFrom", nullptr,
     "Set From sf Mailvane Mailvane Plus|Sets the from email address for an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Email\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5220, "Mailvane Set Host", "SetHost", nullptr,
     "Set Host Port sh Mailvane Mailvane Plus|Sets the host, and optionally the port, of the mail "
     "server.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Host\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/><Parameter ID=\"1\" Label=\"Port (Optional)\" Type=\"calc\" "
     "DataType=\"number\" ShowInline=\"true\"/></PluginStep>"},
    {5230, "Mailvane Set Reply-To", "SetReplyTo", nullptr,
     "Set Reply-To srt Mailvane Mailvane Plus|Sets the reply-to email address for an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Email\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5240, "Mailvane Set Subject", "SetSubject", nullptr,
     "Set Subject ss Mailvane Mailvane Plus|Sets the subject of an email.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Subject\" Type=\"calc\" DataType=\"text\" "
     "ShowInline=\"true\"/></PluginStep>"},
    {5250, "Mailvane Status Window", "StatusWindow", nullptr,
     "Status Window sw Mailvane Mailvane Plus|Interact with the plug-in's status window.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Action\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">Show</Value><Value ID=\"2\">Hide</Value><Value "
     "ID=\"3\">State</Value><Value ID=\"4\">Move</Value></Parameter><Parameter ID=\"1\" "
     "Label=\"Left (Optional)\" Type=\"calc\" DataType=\"number\" /><Parameter ID=\"2\" "
     "Label=\"Top (Optional)\" Type=\"calc\" DataType=\"number\" /><Parameter ID=\"3\" "
     "Label=\"Window Title (Optional)\" Type=\"calc\" DataType=\"text\" /></PluginStep>"},
    {5260, "Mailvane Styled Text To HTML", "StyledTextToHTML", nullptr,
     "Styled Text To HTML stthtml Mailvane Mailvane Plus|Converts Tabrix styled text to an HTML "
     "equivalent, with or without using CSS.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Field Name\" Type=\"calc\" DataType=\"number\" "
     "ShowInline=\"true\"/><Parameter ID=\"1\" Label=\"Use CSS\" Type=\"bool\" "
     "Default=\"kParam_Unchecked\" /><Parameter ID=\"2\" Label=\"Encode Angled Brackets\" "
     "Type=\"bool\" Default=\"kParam_Unchecked\" /><Parameter ID=\"3\" Label=\"Ignore Traits "
     "(Optional)\" Type=\"calc\" DataType=\"text\" /></PluginStep>"},
    {5270, "Mailvane Verify Email Address", "VerifyEmailAddress", nullptr,
     "Verify Email Address vea Mailvane Mailvane Plus|Checks the syntax of an email address or "
     "attempts to verify an email address is valid by directly connecting to the mail server "
     "associated with the email address.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" /><Parameter "
     "ID=\"0\" Label=\"Check Type\" Type=\"list\" Default=\"0\" ShowInline=\"true\"><Value "
     "ID=\"1\">Syntax</Value><Value ID=\"2\">Server</Value></Parameter><Parameter ID=\"1\" "
     "Label=\"Email\" Type=\"calc\" DataType=\"text\" /><Parameter ID=\"2\" Label=\"Timeout "
     "(Optional)\" Type=\"calc\" DataType=\"number\" /></PluginStep>"},
    {6010, "Mailvane Set Configure Option", "SetConfigureOption", nullptr,
     "Set Configure Option Preferences sco Mailvane Mailvane Plus|Sets the plug-in's default "
     "preferences, which are normally set through the configuration dialog.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Name\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">Add Function Help</Value><Value "
     "ID=\"2\">Host</Value><Value ID=\"3\">Port</Value><Value ID=\"4\">Priority</Value><Value "
     "ID=\"5\">Timeout</Value><Value ID=\"6\">Line Break</Value><Value ID=\"7\">Disable Email "
     "Validation</Value><Value ID=\"8\">Popup Sent</Value><Value ID=\"9\">Clear All</Value><Value "
     "ID=\"10\">Auth Type</Value><Value ID=\"11\">Username</Value><Value "
     "ID=\"12\">Password</Value><Value ID=\"13\">From</Value><Value "
     "ID=\"14\">Reply-To</Value><Value ID=\"15\">Subject</Value><Value ID=\"16\">TLS "
     "Type</Value><Value ID=\"17\">Character Set</Value><Value ID=\"18\">Break on Bad "
     "RCPT</Value><Value ID=\"19\">DNSIP</Value><Value ID=\"20\">Text Header</Value><Value "
     "ID=\"21\">Text Footer</Value><Value ID=\"22\">HTML Header</Value><Value ID=\"23\">HTML "
     "Footer</Value><Value ID=\"24\">Attachments</Value><Value ID=\"25\">HTML Images</Value><Value "
     "ID=\"26\">Extra Headers</Value><Value ID=\"27\">Content Types</Value><Value "
     "ID=\"28\">Clears</Value></Parameter><Parameter ID=\"1\" Label=\"Value\" Type=\"calc\" "
     "DataType=\"text\" /></PluginStep>"},
    {6020, "Mailvane Get Configure Option", "GetConfigureOption", nullptr,
     "Get Configure Option Preferences gco Mailvane Mailvane Plus|Gets one of the plug-in's "
     "default preferences, which are normally seen in the configuration dialog.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" "
     "ShowInline=\"true\"/><Parameter ID=\"0\" Label=\"Name\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">Add Function Help</Value><Value "
     "ID=\"2\">Host</Value><Value ID=\"3\">Port</Value><Value ID=\"4\">Priority</Value><Value "
     "ID=\"5\">Timeout</Value><Value ID=\"6\">Line Break</Value><Value ID=\"7\">Disable Email "
     "Validation</Value><Value ID=\"8\">Popup Sent</Value><Value ID=\"9\">Clear All</Value><Value "
     "ID=\"10\">Auth Type</Value><Value ID=\"11\">Username</Value><Value "
     "ID=\"12\">Password</Value><Value ID=\"13\">From</Value><Value "
     "ID=\"14\">Reply-To</Value><Value ID=\"15\">Subject</Value><Value ID=\"16\">TLS "
     "Type</Value><Value ID=\"17\">Character Set</Value><Value ID=\"18\">Break on Bad "
     "RCPT</Value><Value ID=\"19\">DNSIP</Value><Value ID=\"20\">Text Header</Value><Value "
     "ID=\"21\">Text Footer</Value><Value ID=\"22\">HTML Header</Value><Value ID=\"23\">HTML "
     "Footer</Value><Value ID=\"24\">Attachments</Value><Value ID=\"25\">HTML Images</Value><Value "
     "ID=\"26\">Extra Headers</Value><Value ID=\"27\">Content Types</Value><Value "
     "ID=\"28\">Clears</Value></Parameter></PluginStep>"},
    {6030, "Mailvane Show Configure Dialog", "ShowConfigureDialog", nullptr,
     "Show Configure Dialog Preferences scd Mailvane Mailvane Plus|Shows the plug-in's "
     "configuration dialog.",
     "<PluginStep><Parameter ID=\"0\" Label=\"Tab\" Type=\"list\" Default=\"0\" "
     "ShowInline=\"true\"><Value ID=\"1\">Basics</Value><Value ID=\"2\">Head/Foot</Value><Value "
     "ID=\"3\">Text Header</Value><Value ID=\"4\">Text Footer</Value><Value ID=\"5\">HTML "
     "Header</Value><Value ID=\"6\">HTML Footer</Value><Value ID=\"7\">Attach/Images</Value><Value "
     "ID=\"8\">Attachments</Value><Value ID=\"9\">Inline Images</Value><Value "
     "ID=\"10\">Extras</Value><Value ID=\"11\">Email Headers</Value><Value "
     "ID=\"12\">Content-Types</Value><Value ID=\"13\">Authentication</Value><Value ID=\"14\">After "
     "Send</Value><Value ID=\"15\">Advanced</Value><Value "
     "ID=\"16\">About</Value></Parameter></PluginStep>"},
    {6050, "Mailvane Version", "Version", VersionScriptStepCallback,
     "Version Mailvane Mailvane Plus|Returns the version of the plug-in.",
     "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" "
     "ShowInline=\"true\"/><Parameter ID=\"0\" Label=\"Number Only\" Type=\"bool\" "
     "Default=\"kParam_Unchecked\" /></PluginStep>"},
};

// The one collection of callbacks for this table. It is returned by reference because installing
// and looking up must work on the same object; a copy would lose what was installed.
InstalledCallbacks<ScriptStepRegistrationRow, tbx::ScriptStepCallback> &
installedScriptStepCallbacks() {
  // Being local to the function, it is built at the first call, whichever function makes that
  // call, and lasts until the program ends. An install made early, even during the start-up of
  // another source file, therefore finds it ready.
  static InstalledCallbacks<ScriptStepRegistrationRow, tbx::ScriptStepCallback> callbacks{
      kScriptStepRows};
  return callbacks;
}

} // namespace

// Hands the callback to the shared collection and answers what the collection answers. Installing
// does not inform the host by itself: the callback is passed on when pluginRegisterScriptSteps
// next runs, so installs belong before it.
bool installScriptStepCallback(int16_t id, tbx::ScriptStepCallback callback) {
  return installedScriptStepCallbacks().install(id, callback);
}

// Looks the callback up in the shared collection at each call, so the answer reflects the installs
// made so far. A nullptr answer makes pluginRegisterScriptSteps leave the row out. The rows passed
// from there are references into kScriptStepRows, not copies.
tbx::ScriptStepCallback scriptStepCallbackOfRow(const ScriptStepRegistrationRow &row) {
  return installedScriptStepCallbacks().of(row);
}

// Gives read access to the table itself: the pointer leads to the first row of a constant array
// that is never freed, so the caller must not delete it. The rows include those that have no
// callback and would not be registered.
const ScriptStepRegistrationRow *scriptStepRegistrationRows(size_t *count) {
  // The count is optional. It is taken from the array's type, so it follows the table when rows
  // are added or removed, and there is no end marker row for a caller to look for instead.
  if (count != nullptr)
    *count = std::size(kScriptStepRows);
  return kScriptStepRows;
}

// Registers the file steps and then the table's rows, stopping at the first row the host refuses.
// The answer is the host's code for that row, otherwise 0. A 0 also covers the cases where the
// lock was not obtained or PluginPrefs was missing or zero and nothing was registered, so it means
// that no row was refused, not that steps are now present. The reasons for those cases appear in
// the trace alone.
int16_t pluginRegisterScriptSteps() {
  // The scope may be null, as the test before the "Adding" trace shows, so it is passed on as a
  // plain pointer and not dereferenced here.
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "pluginRegisterScriptSteps");
  // These three host texts are made once and filled again for each row, so the loop makes no new
  // text objects. What they hold is good for one registration call, as the next row overwrites it.
  tbx::TextUniquePtr name;
  tbx::TextUniquePtr definition;
  tbx::TextUniquePtr description;
  // Steps are registered under this id together with the row's number. pluginUnregisterScriptSteps
  // builds the same four characters, and the two must stay equal for the withdrawal to name the
  // steps registered here.
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  // One unit buffer serves the name, definition and description of every row. Each assign empties
  // it first, so nothing of a longer text remains in a shorter one that follows.
  RegistrationText texts;

  // Held until the function returns, not just for reading PluginPrefs: the iterator obtained below
  // points into the configuration, and the file step calls and the whole loop also run under the
  // lock. The wait is limited to 10000 milliseconds, that is ten seconds.
  PluginConfigLockGuard lock(kRegistrationLockTimeoutMilliseconds);
  if (!lock.held()) {
    traceInScope(scope.get(), __LINE__, "Could not get Plugin Config Lock: "_uc + lock.error());
    return 0;
  }
  int16_t result = 0;
  HLXVariableList::const_iterator position;
  // The position may be read only when the error text is empty, which is why the error is tested
  // first and the value in the branch after it.
  const ucstring error = getPluginConfigVar("PluginPrefs"_uc, &position);
  if (!error.empty()) {
    traceInScope(scope.get(), __LINE__, "Could not get PluginPrefs Config Var: "_uc + error);
  } else if (position->integerValue() == 0) {
    // A variable that exists but holds 0 is treated like a missing one: neither the file steps nor
    // the table's rows are registered.
    traceInScope(scope.get(), __LINE__, "PluginPrefs Config Var is NULL."_uc);
  } else {
    traceInScope(scope.get(), __LINE__, "Adding File Script Steps"_uc);
    const FileFunctionRegistrationCalls &files = fileFunctionRegistrationCalls();
    // Each call in this record may be unset and is tested on its own. The choice of steps is made
    // first, so that it is in place when the registration below it runs.
    if (files.chooseScriptSteps)
      files.chooseScriptSteps(kAllFileScriptSteps);
    // Nothing from this call enters the result, so the function's answer speaks for the table's
    // rows alone, and the loop below runs whatever happened here.
    if (files.registerScriptSteps)
      files.registerScriptSteps();

    traceInScope(scope.get(), __LINE__, "Adding Plugin ScriptSteps"_uc);
    // Goes through the table from top to bottom. When a row is refused, the rows above it have
    // already been offered and the rows below it have not.
    for (const ScriptStepRegistrationRow &row : kScriptStepRows) {
      const tbx::ScriptStepCallback callback = scriptStepCallbackOfRow(row);
      // A step without a callback is not shown to the host at all, and being skipped is not an
      // error: the result stays 0 and the next row is tried.
      if (callback == nullptr)
        continue;
      // The test spares the joining of the trace text for each row when there is no scope to write
      // it to.
      if (scope)
        traceInScope(scope.get(), __LINE__,
                     "Adding "_uc + ucstringFromUTF8CStr(row.traceName) + " Script Step"_uc);
      // The braces select the overload that reads UTF-8 literals rather than the one taking
      // finished units. A plain ASCII name is widened one unit per byte, so "Mailvane Clear" with
      // its 14 bytes becomes 14 units.
      texts.assign(*name, {row.name});
      texts.assign(*definition, {row.definition});
      texts.assign(*description, {row.description});
      // The call takes the definition before the description, the reverse of the table's column
      // order. Both are host texts, so swapping them would still compile and would give the host
      // the wrong one for each.
      const tbx::errcode code = tbx::ExprEnv::RegisterScriptStep(
          *pluginId, row.id, *name, *definition, *description, kScriptStepFlags, callback);
      // The first refusal ends the loop and its code becomes the answer. Rows registered before
      // it, and the file steps, are not taken back here; withdrawing them is left to
      // pluginUnregisterScriptSteps, which does not depend on how far registration came.
      if (code != 0) {
        result = code;
        break;
      }
    }
  }
  return result;
}

// Withdraws by id without keeping a record of what was registered, so it can follow a registration
// that stopped halfway. Unlike registration it takes no configuration lock and does not look at
// PluginPrefs, so neither can keep the steps from being withdrawn.
void pluginUnregisterScriptSteps() {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "pluginUnregisterScriptSteps");
  // Must be the same four characters as in pluginRegisterScriptSteps, since a step is named to the
  // host by this id and its number together.
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  traceInScope(scope.get(), __LINE__, "Removing Plugin Script Steps"_uc);
  // Covers every row, also those that were skipped for want of a callback. The host's answer is
  // not looked at, so one id that it does not accept does not stop the rest.
  for (const ScriptStepRegistrationRow &row : kScriptStepRows)
    tbx::ExprEnv::UnRegisterScriptStep(*pluginId, row.id);
  traceInScope(scope.get(), __LINE__, "Removing File Script Steps"_uc);
  // Starts at 7010 and adds 10 each time; 7190 is the last id handled, and the loop ends when the
  // counter reaches 7200, well inside the range of a 16-bit number. The ids are tried whether or
  // not the file steps were registered.
  for (int16_t id = kFirstFileScriptStepId; id <= kLastFileScriptStepId;
       id += kFileScriptStepIdStep)
    tbx::ExprEnv::UnRegisterScriptStep(*pluginId, id);
}
