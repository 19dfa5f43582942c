// The external functions and constants of the plug-in: their table, registration and withdrawal.
#include "mailplugin/core/FunctionRegistration.h"

#include <iterator>
#include <memory>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/InstalledCallbacks.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginPreferencesCalls.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/RegistrationText.h"
#include "mailplugin/core/ScriptStepRegistration.h"
#include "mailplugin/core/VersionFunctions.h"

namespace {

// Longest wait for the configuration lock, 10 seconds; pluginRegisterFunctions gives up after it
// without having registered anything.
constexpr int32_t kRegistrationLockTimeoutMilliseconds = 10000;
// All 32 bits set. The value goes to chooseFunctions, ahead of the call that registers the file
// functions.
constexpr uint32_t kAllFileFunctions = 0xFFFFFFFFu;
// What init is told when nothing could be registered: the lock or the preferences were missing.
constexpr int16_t kRegistrationLockUnavailable = 13;    // "File or object is in use"
// Answered in two cases: the PluginPrefs variable could not be read, or it was read but holds a
// null pointer.
constexpr int16_t kRegistrationPreferencesMissing = 10; // "Requested data is missing"

// Each row gives the id, name, prototype, minimum and maximum parameter count, flags, callback,
// description, keywords and parameter help, in that order. Rows are registered in table order,
// which is not id order. An id must be unique, since callbacks are installed and functions
// withdrawn by id alone. A null callback means the function has to be supplied through
// installFunctionCallback. A null description marks a constant, as in rows 1020 and 1021. A
// keyword string ends in "|" because the description is put right behind it.
const FunctionRegistrationRow kFunctionRows[] = {
    {10, "Mailvane_AddEmailHeader", "Mailvane_AddEmailHeader ( Header[s] )", 0, -1, 0xFF01, nullptr,
     "Adds a header line to the email.",
     "Add Email Header Mail Message aeh Mailvane Mailvane Plus|",
     "    Header[s] = The email header[s] you want to add"},
    {20, "Mailvane_Clear", "Mailvane_Clear {( Items )}", 0, -1, 0xFF01, nullptr,
     "Clears all or some of the email content settings.",
     "Clear Email Mail Message Mailvane Mailvane Plus|",
     "    Items = A paragraph mark- or return-separated list of items to clear. [Leave off this "
     "parameter to Clear everything.]"
     "\r"
     "        Valid items are: \"Host\", \"Port\", \"Authentication\", \"Connection-Related\", "
     "\"From\", \"Reply-To\", \"Subject\", \"Priority\", \"Tos\", \"CCs\", \"BCCs\", "
     "\"Recipients\", \"EmailHeaders\", \"TextBody\", \"TextHeader\", \"TextFooter\", "
     "\"Text-Related\", \"HTMLBody\", \"HTMLHeader\", \"HTMLFooter\", \"HTML-Related\", "
     "\"Attachments\", and \"HTMLImages\"."},
    {30, "Mailvane_Connect", "Mailvane_Connect {( GetTranscript )}", 0, -1, 0xFF01, nullptr,
     "Opens a connection to your mail server.",
     "Connect Email Mail Message Server Mailvane Mailvane Plus|",
     "    GetTranscript = Set to True if you want a transcript of the interaction between Mailvane "
     "and your mail server."},
    {40, "Mailvane_Disconnect", "Mailvane_Disconnect {( GetTranscript )}", 0, -1, 0xFF01, nullptr,
     "Closes the connection to your mail server.",
     "Disconnect Email Mail Message Server Mailvane Mailvane Plus|",
     "    GetTranscript = Set to True if you want a Transcript of the interaction between Mailvane "
     "and your Mail Server."},
    {45, "Mailvane_GetSendValue", "Mailvane_GetSendValue ( Which )", 1, 1, 0xFF01, nullptr,
     "Gets one of the values used in the last sent email.",
     "Get Send Value Email Mail Message gsv Mailvane Mailvane Plus|",
     "    Which = Which send value to retrieve. Specify \"To\", \"CC\", \"BCC\", \"From\", "
     "\"Subject\", \"TextBody\", \"HTMLBody\", \"Attachment1\", \"Attachment2\", \"Attachment3\", "
     "\"Attachments\", \"InlineImages\", \"Reply-To\", \"Priority\", or \"Message-ID\"."},
    {47, "Mailvane_IsConnected", "Mailvane_IsConnected", 0, 0, 0xFF01, nullptr,
     "Returns whether or not you are connected to your mail server.",
     "Is Connected Email Mail Message Server ic Mailvane Mailvane Plus|", ""},
    {65, "Mailvane_MergeText", "Mailvane_MergeText ( Text )", 1, 1, 0xFF01, nullptr,
     "Performs a merge of the passed in text with fields from your database.",
     "Merge Text mt Mailvane Mailvane Plus|",
     "    Text = The text that contains the merge fields."},
    {70, "Mailvane_QuickSet", "Mailvane_QuickSet ( From ; To ; Subject ; TextBody )", 4, 4, 0xFF01,
     nullptr, "This sets several common email content settings with a single function.",
     "Quick Set From To Subject Text Body Email Mail Message qs Mailvane Mailvane Plus|",
     "    From = The from email address."
     "\r"
     "    To = The to email address."
     "\r"
     "    Subject = The email subject."
     "\r"
     "    TextBody = The email text content."},
    {80, "Mailvane_Send", "Mailvane_Send {( GetTranscript {; ShowResultDialog } )}", 0, -1, 0xFF01,
     nullptr, "Sends an email to your mail server, connecting and disconnecting if needed.",
     "Send Email Mail Message Mailvane Mailvane Plus|",
     "    GetTranscript = Set to True if you want a transcript of the interaction between Mailvane "
     "and your mail server."
     "\r"
     "    ShowResultDialog = Set to True if you want a dialog to popup with the success or failure "
     "of the send."},
    {85, "Mailvane_SendWithDialog",
     "Mailvane_SendWithDialog {( Type {; AddressList {; MergeFields {; Containers {; SendEmail {; "
     "GetTranscript {; ShowResultDialog }}}}}} )}",
     0, -1, 0xFF01, nullptr, "Presents a dialog for the user to type and optionally send an email.",
     "Send With Dialog Email Mail Message swd Mailvane Mailvane Plus|",
     "    Type = The dialog type you want to use. Specify \"\" or \"Advanced\" for the advanced "
     "dialog or \"Simple\" for the simple dialog."
     "\r"
     "    AddressList = A paragraph mark- or return-separated list of email addresses for the user "
     "to choose from."
     "\r"
     "    MergeFields = A paragraph mark- or return-separated list of merge fields the user can "
     "insert from a contextual menu."
     "\r"
     "    Containers = A paragraph mark- or return-separated list of containers the user can "
     "specify as the source for attachments."
     "\r"
     "    SendEmail = If True, the dialog will actually send the message when the user presses "
     "\"Send\".  If False, the dialog will simply close, allowing you to manipulate the data "
     "before sending. [Default is True.]"
     "\r"
     "    GetTranscript = Set to True if you want a transcript of the interaction between Mailvane "
     "and your mail server."
     "\r"
     "    ShowResultDialog = Set to True if you want a dialog to popup with the success or failure "
     "of the send."},
    {90, "Mailvane_SetAttachment", "Mailvane_SetAttachment ( Attachment[s] {; Mailvane_Append } )",
     0, -1, 0xFF01, nullptr, "Adds attachments to an email.",
     "Set Attachment Email Mail Message sa Mailvane Mailvane Plus|",
     "    Attachment[s] = Specify the path[s] and file name[s] of the attachment[s] on the hard "
     "drive [separate multiple attachments with a paragraph mark or return]; or specify a "
     "container field that holds the attachment."
     "\r"
     "    Mailvane_Append = Leave this in to add the[se] attachment[s] to the current list of "
     "attachments [instead of clearing all previously set attachments]."},
    {100, "Mailvane_SetAttachmentWithDialog",
     "Mailvane_SetAttachmentWithDialog {( StartPath {; Prompt {; Mailvane_Append }} )}", 0, -1,
     0xFF01, nullptr, "Presents the user with a dialog to choose an attachment to add to an email.",
     "Set Attachment Dialog Email Mail Message sawd Mailvane Mailvane Plus|",
     "    StartPath = The path to the folder to display when the dialog first opens."
     "\r"
     "    Prompt = An optional prompt or message to display on the dialog."
     "\r"
     "    Mailvane_Append = Leave this in to add the attachment to the current list of attachments "
     "[instead of clearing all previously set attachments]."},
    {110, "Mailvane_SetAuthentication",
     "Mailvane_SetAuthentication ( Type {; Username {; Password {; TLSType }}} )", 0, -1, 0xFF01,
     nullptr, "Sets the type of authentication used to connect to your mail server.",
     "Set Authentication Username Password TLS SSL STARTTLS Email Mail Message Server sa Mailvane "
     "Mailvane Plus|",
     "    Type = The type of authentication. [Specify \"None\", \"Default\", \"Plain\", \"Login\", "
     "\"CRAM-MD5\", or \"Auto\".]"
     "\r"
     "    Username = Your account username."
     "\r"
     "    Password = Your account password."
     "\r"
     "    TLSType = The type of SSL/TLS/STARTTLS to use. [Specify \"None\", \"AfterConnect\", or "
     "\"BeforeConnect\".]"},
    {120, "Mailvane_SetBCC", "Mailvane_SetBCC ( BCC[s] {; Mailvane_Append } )", 0, -1, 0xFF01,
     nullptr, "Sets the BCC [Blind Carbon Copy] email address for an email.",
     "Set BCC Email Mail Message Address sb Mailvane Mailvane Plus|",
     "    BCC[s] = The BCC email address[es] for the Email."
     "\r"
     "    Mailvane_Append = Leave this in to add the[se] email Address[es] to the current list of "
     "addresses [instead of clearing all previously set addresses]."},
    {240, "Mailvane_SetBody", "Mailvane_SetBody ( Content {; Type {; Mailvane_Append }} )", 0, -1,
     0xFF01, nullptr, "Sets the email content [text or html] of an email.",
     "Set Body Text HTML Email Mail Message sb Mailvane Mailvane Plus|",
     "    Content = The content for the email."
     "\r"
     "    Type = The content type; specify \"Text\" or \"HTML\". [Default is \"Text\".]"
     "\r"
     "    Mailvane_Append = Leave this in to add this content to the end of the current content "
     "[instead of clearing any previously set content]."},
    {250, "Mailvane_SetBodyWithFile",
     "Mailvane_SetBodyWithFile ( File {; Type {; Mailvane_Append {; FileCharSet }}} )", 0, -1,
     0xFF01, nullptr,
     "Sets the email content [text or html] of an email from the contents of a file.",
     "Set Body File Text HTML Email Mail Message sbwf Mailvane Mailvane Plus|",
     "    File = Specify the path and file name of the file on the hard drive, or specify a "
     "container field that holds the file, to set as the content for the email."
     "\r"
     "    Type = The content type; specify \"Text\" or \"HTML\". [Default is \"Text\".]"
     "\r"
     "    Mailvane_Append = Leave this in to add this content to the end of the current content "
     "[instead of clearing any previously set content]."
     "\r"
     "    FileCharSet = Specify the character set of the file to be loaded. [Defaults to "
     "ISO-8859-1. If the file is unicode and contains a unicode BOM, this setting will be "
     "ignored.]"},
    {260, "Mailvane_SetBodyFooter",
     "Mailvane_SetBodyFooter ( Content {; Type {; Mailvane_Append }} )", 0, -1, 0xFF01, nullptr,
     "Sets the \"virtual footer\" content [text or html] of an email. This can be used to always "
     "end an email with the same content independant of what is set with Mailvane_SetBody.",
     "Set Body Footer Text HTML Email Mail Message sbf Mailvane Mailvane Plus|",
     "    Content = The content for the email body footer."
     "\r"
     "    Type = The content type; specify \"Text\" or \"HTML\". [Default is \"Text\".]"
     "\r"
     "    Mailvane_Append = Leave this in to add this content to the end of the current content "
     "[instead of clearing any previously set content]."},
    {270, "Mailvane_SetBodyHeader",
     "Mailvane_SetBodyHeader ( Content {; Type {; Mailvane_Append }} )", 0, -1, 0xFF01, nullptr,
     "Sets the \"virtual header\" content [text or html] of an email. This can be used to always "
     "start an email with the same content independant of what is set with Mailvane_SetBody.",
     "Set Body Header Text HTML Email Mail Message sbh Mailvane Mailvane Plus|",
     "    Content = The content for the email body header."
     "\r"
     "    Type = The content type; specify \"Text\" or \"HTML\". [Default is \"Text\".]"
     "\r"
     "    Mailvane_Append = Leave this in to add this content to the end of the current content "
     "[instead of clearing any previously set content]."},
    {130, "Mailvane_SetCC", "Mailvane_SetCC ( CC[s] {; Mailvane_Append } )", 0, -1, 0xFF01, nullptr,
     "Sets the CC [Carbon Copy] email address for an email.",
     "Set CC Email Mail Message Address sc Mailvane Mailvane Plus|",
     "    CC[s] = The CC email address[es] for the email."
     "\r"
     "    Mailvane_Append = Leave this in to add the[se] email address[es] to the current list of "
     "addresses [instead of clearing any previously set addresses]."},
    {135, "Mailvane_SetCharSet", "Mailvane_SetCharSet ( CharSet )", 1, 1, 0xFF01, nullptr,
     "Sets the character set to use for an email.",
     "Set Char Character Set Email Mail Message scs Mailvane Mailvane Plus|",
     "    CharSet = The character set for the email."},
    {140, "Mailvane_SetFrom", "Mailvane_SetFrom ( From )", 0, -1, 0xFF01, nullptr,
     "Sets the from email address for an email.",
     "Set From Email Mail Message Address sf Mailvane Mailvane Plus|",
     "    From = The from email address."},
    {150, "Mailvane_SetHost", "Mailvane_SetHost ( Host {; Port } )", 0, -1, 0xFF01, nullptr,
     "Sets the domain name or IP address of your mail server.",
     "Set Host Port Email Mail Message Server sh Mailvane Mailvane Plus|",
     "    Host = The domain name or IP address of the SMTP server to send the email through."
     "\r"
     "    Port = The TCP/IP port number for the SMTP server. [Default is 25.]"},
    {200, "Mailvane_SetInlineImage",
     "Mailvane_SetInlineImage ( Image[s] {; Type {; Mailvane_Append }} )", 0, -1, 0xFF01, nullptr,
     "Adds inline image attachments to an email.",
     "Set Inline Image HTML Attachment Email Mail Message aii Mailvane Mailvane Plus|",
     "    Image[s] = Specify the path[s] and file name[s] of the inline images[s] on the hard "
     "drive [separate multiple inline images with a paragraph mark or return]; or specify a "
     "container field that holds the inline image."
     "\r"
     "    Type = The inline image type; currently only \"HTML\" is supported. [Default is "
     "\"HTML\".]"
     "\r"
     "    Mailvane_Append = Leave this in to add the[se] inline images[s] to the current list of "
     "inline images [instead of clearing any previously set inline images]."},
    {210, "Mailvane_SetInlineImageWithDialog",
     "Mailvane_SetInlineImageWithDialog {( Type {; StartPath {; Prompt {; Mailvane_Append }}} )}",
     0, -1, 0xFF01, nullptr,
     "Presents the user with a dialog to choose an inline image to add to an email.",
     "Set Inline Image Dialog HTML Attachment Email Mail Message aiiwd Mailvane Mailvane Plus|",
     "    Type = The inline image type; currently only \"HTML\" is supported. [Default is "
     "\"HTML\".]"
     "\r"
     "    StartPath = The path to the folder to display when the dialog first opens."
     "\r"
     "    Prompt = An optional prompt or message to display on the dialog."
     "\r"
     "    Mailvane_Append = Leave this in to add this inline image to the current list of inline "
     "images [instead of clearing any previously set inline images]."},
    {220, "Mailvane_SetPriority", "Mailvane_SetPriority ( Priority )", 0, -1, 0xFF01, nullptr,
     "Sets the priority header of an email.",
     "Set Priority Email Mail Message sp Mailvane Mailvane Plus|",
     "    Priority = The priority of the email. Use \"Highest\", \"High\", \"Normal\", \"Low\", "
     "\"Lowest\", or the numbers 1 through 5."},
    {225, "Mailvane_SetReplyTo", "Mailvane_SetReplyTo ( ReplyTo )", 1, 1, 0xFF01, nullptr,
     "Sets the reply-to email address for an email.",
     "Set Reply To Email Mail Message srt Mailvane Mailvane Plus|",
     "    ReplyTo = The reply-to email address."},
    {230, "Mailvane_SetSubject", "Mailvane_SetSubject ( Subject {; Mailvane_Append } )", 0, -1,
     0xFF01, nullptr, "Sets the subject of an email.",
     "Set Subject Email Mail Message ss Mailvane Mailvane Plus|",
     "    Subject = The subject for the email."
     "\r"
     "    Mailvane_Append = Leave this in to add this onto the end of the current subject [instead "
     "of clearing any previously set subject]."},
    {280, "Mailvane_SetTo", "Mailvane_SetTo ( To[s] {; Mailvane_Append } )", 0, -1, 0xFF01, nullptr,
     "Sets the to email address for an email.",
     "Set To Email Mail Message Address st Mailvane Mailvane Plus|",
     "    To[s] = The to email address[es] for the email."
     "\r"
     "    Mailvane_Append = Leave this in to add the[se] email address[es] to the current list of "
     "addresses [instead of clearing any previously set addresses]."},
    {290, "Mailvane_StatusWindow",
     "Mailvane_StatusWindow ( Action {; Left {; Top {; WindowTitle }}} )", 0, -1, 0xFF01, nullptr,
     "Interact with the plug-in's status window.",
     "Status Window Show Hide Move sw Mailvane Mailvane Plus|",
     "    Action = The action for the status window. [Specify \"Show\", \"Hide\", \"State\", or "
     "\"Move\".]"
     "\r"
     "    Left = The horizontal screen coordinate for the status window. [Only used for the "
     "\"Show\" and \"Move\" actions; Use -1 to center on this axis.]"
     "\r"
     "    Top = The vertical screen coordinate for the status window. [Only used for the \"Show\" "
     "and \"Move\" actions; Use -1 to center on this axis.]"
     "\r"
     "    WindowTitle = A custom title for the status window. [Only valid with the \"Show\" "
     "action.]"},
    {300, "Mailvane_StyledTextToHTML",
     "Mailvane_StyledTextToHTML ( FieldName {; UseCSS {; EncodeAngledBrackets {; IgnoreTraits }}} "
     ")",
     0, -1, 0xFF01, nullptr,
     "Converts Tabrix styled text to an HTML equivalent, with or without using CSS.",
     "Styled Text HTML stth Mailvane Mailvane Plus|",
     "    FieldName = The field name of the field that contains the styled text. [Note: This must "
     "be in quotes, and be in the form \"databasename::fieldname\" or just \"fieldname\" if the "
     "field is in the table associated with the current layout.]"
     "\r"
     "    UseCSS = Set to True to use CSS or False to use older <font> tags. [Default is False.]"
     "\r"
     "    EncodeAngledBrackets = Set to True to encode any angled brackets ['<' and '>'] found in "
     "the field. If you have HTML already in the field, you probably do not want this option. "
     "[Default is False.]"
     "\r"
     "    IgnoreTraits = Define which traits to ignore. [Use the values 'Font', 'Face', 'Size', "
     "'Color'. You can define more than one.]"},
    {310, "Mailvane_VerifyEmailAddress",
     "Mailvane_VerifyEmailAddress ( CheckType ; EmailAddress {; Timeout {; Port }} )", 1, -1,
     0xFF01, nullptr,
     "Checks the syntax of an email address or attempts to verify an email address is valid by "
     "directly connecting to the mail server associated with the email address.",
     "Verify Email Mail Message Address vea Mailvane Mailvane Plus|",
     "    CheckType = The type of verification check to do. [Specify \"Syntax\" to check if the "
     "email address \"looks\" like an email address; this is the default.  Specify \"Server\" to "
     "verify the email address against its host server.]"
     "\r"
     "    EmailAddress = The email address to verify."
     "\r"
     "    Timeout = The number of seconds to wait before giving up when doing a server verify. "
     "[The 'Connection Timeout' setting in the configuration dialog is the default setting.]"
     "\r"
     "    Port = By default, the \"Server\" check type tries to connect on port 25, however, if "
     "your internet connection blocks this port, you might need to specify 587 here."},
    {1020, "Mailvane_Append", "Mailvane_Append", 0, 0, 0x0001, PluginConstantCallback, nullptr,
     nullptr, nullptr},
    {1021, "Mailvane_Assign", "Mailvane_Assign", 0, 0, 0x0001, PluginConstantCallback, nullptr,
     nullptr, nullptr},
    {1002, "Mailvane_Configure", "Mailvane_Configure {( Option {; PrefName {; PrefValue }} )}", 0,
     -1, 0xFF01, nullptr,
     "Allows you to configure the plug-in either with its configuration dialog or by directly "
     "setting preferences.",
     "Configure Preferences Mailvane Mailvane Plus|",
     "    Calling this function with no parameters will show the configuration dialog."
     "\r"
     "    Option = Specify the name of a tab in the configuration dialog to show it opened to that "
     "tab."
     "\r"
     "             Specify \"Get\" with the PrefName parameter to get a preference value. [If not "
     "found, and PrefValue is defined, PrefValue will be returned.]"
     "\r"
     "             Specify \"Set\" with the PrefName and PrefValue parameters to set a preference "
     "value."
     "\r"
     "    PrefName = The name of the preference to get or set."
     "\r"
     "    PrefValue = The value of the preference to set."},
    {1000, "Mailvane_Version", "Mailvane_Version", 0, -1, 0xFF01, VersionFunctionCallback,
     "Returns the version of the plug-in.", "Version Mailvane Mailvane Plus|", ""},
    {1003, "Mailvane_VersionNumber", "Mailvane_VersionNumber", 0, 0, 0xFF01,
     VersionNumberFunctionCallback,
     "Returns the version of the plug-in in number only format for creating plug-in update "
     "scripts.",
     "Version Num vn Mailvane Mailvane Plus|", ""},
};

// Treats a null pointer and an empty string alike, testing for null first so that it is never
// dereferenced. The table has both kinds: constants carry null texts, while Mailvane_Version
// carries "" as its parameter help.
bool hasText(const char *text) {
  return text != nullptr && *text != '\0';
}

// The name without its "Mailvane_" prefix.
std::string shortName(const char *name) {
  // The name must not be null, since a std::string cannot be built from a null pointer; the rows
  // of the table all have one.
  const std::string text(name);
  // Static, so the prefix string is built once and not again for each row that is traced.
  static const std::string prefix = "Mailvane_";
  // compare looks at no more than the first nine characters and copes with a shorter text, which
  // simply compares unequal. "Mailvane_Send" gives "Send"; a name without the prefix comes back
  // whole.
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

// The one place where this source file reaches the callbacks: installing and looking up both go
// through it, so a callback installed for an id is found again when its row is registered.
InstalledCallbacks<FunctionRegistrationRow, tbx::ExternalFunctionCallback> &
installedFunctionCallbacks() {
  // Built from the table on the first call, so it is ready whichever source file asks first, and
  // kept until the program ends. The language makes this first construction safe against
  // simultaneous calls; later changes get no locking here.
  static InstalledCallbacks<FunctionRegistrationRow, tbx::ExternalFunctionCallback> callbacks{
      kFunctionRows};
  // Answers a reference to the shared object. A copy would lose the callbacks that are installed
  // through it.
  return callbacks;
}

} // namespace

// Supplies the callback for the row with this id and passes on the answer of the shared
// InstalledCallbacks object. Call it before pluginRegisterFunctions: a row that has no callback at
// that moment is skipped, and installing one afterwards does not register the row until that
// function runs again.
bool installFunctionCallback(int16_t id, tbx::ExternalFunctionCallback callback) {
  return installedFunctionCallbacks().install(id, callback);
}

// Looks the row up in the same object that installFunctionCallback fills. The answer can be null,
// for instance for a row with a null callback for which nothing was installed, so a caller has to
// test it as the registration loop does.
tbx::ExternalFunctionCallback functionCallbackOfRow(const FunctionRegistrationRow &row) {
  return installedFunctionCallbacks().of(row);
}

// Gives read access to the table itself, not a copy. The rows are static, so pointers to them stay
// valid while the program runs and must not be freed.
const FunctionRegistrationRow *functionRegistrationRows(size_t *count) {
  // The count is optional, but a caller that walks the rows needs it, because the table has no
  // closing row to stop at.
  if (count != nullptr)
    *count = std::size(kFunctionRows);
  return kFunctionRows;
}

// Shared, changeable set of calls for the file functions. Registration and withdrawal read it each
// time they run, so whatever fills it must do so before pluginRegisterFunctions. Each entry may be
// left empty, which is why it is tested before it is called.
FileFunctionRegistrationCalls &fileFunctionRegistrationCalls() {
  static FileFunctionRegistrationCalls calls;
  return calls;
}

// Convenience form for callers that want the prototype as a string of its own. It starts from an
// empty string and lets appendFunctionPrototype do the work, so both forms give the same text. The
// registration loop uses the appending form directly, to reuse one buffer for all rows.
ucstring functionPrototype(const FunctionRegistrationRow &row, bool addHelp) {
  ucstring prototype;
  appendFunctionPrototype(prototype, row, addHelp);
  return prototype;
}

void appendFunctionPrototype(ucstring &units, const FunctionRegistrationRow &row, bool addHelp) {
  appendUTF8Text(units, row.prototype);
  // The two texts are tested separately because a row can have one without the other:
  // Mailvane_IsConnected has a description but empty parameter help.
  const bool hasDescription = hasText(row.description);
  const bool hasHelp = hasText(row.parameterHelp);
  // The comment is opened only when there is something to put in it; otherwise a row without
  // texts, such as a constant, would end in an empty pair of comment marks.
  if (addHelp && (hasDescription || hasHelp)) {
    appendUTF8Text(units, "\r/* ");
    appendUTF8Text(units, row.description);
    // The return separates two texts, so it is added only when both exist. For
    // Mailvane_IsConnected the closing mark therefore follows the description on the same line.
    if (hasDescription && hasHelp)
      units += u'\r';
    // The help lines bring their own indentation and the returns between them from the table;
    // nothing is laid out here.
    appendUTF8Text(units, row.parameterHelp);
    appendUTF8Text(units, " */");
  }
}

// Registers the file functions, then the rows of the table. Answers 0, one of the two codes
// defined above, or the code of the first row the host refused. The configuration lock is held
// from the preferences lookup to the end, so it must be free or become free within the timeout.
int16_t pluginRegisterFunctions() {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "pluginRegisterFunctions");
  // The four characters that identify the plug-in to the host. pluginUnregisterFunctions has to
  // use the same ones, because a function is withdrawn by this value together with its id.
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  // These text objects are created once and overwritten for each row, which saves creating new
  // ones in every pass of the loop.
  tbx::TextUniquePtr name;
  tbx::TextUniquePtr prototype;
  tbx::TextUniquePtr description;
  // Working buffer shared by all rows. What an earlier row left in it must be cleared before a
  // prototype is appended.
  RegistrationText texts;

  // The guard keeps the lock until the function returns, by whichever path. The position found in
  // the variables and the preferences pointer are both used under it.
  PluginConfigLockGuard lock(kRegistrationLockTimeoutMilliseconds);
  // Leaves before anything is looked up or registered, so after this answer neither file functions
  // nor plug-in functions have been added by this call.
  if (!lock.held()) {
    traceInScope(scope.get(), __LINE__, "Could not get Plugin Config Lock: "_uc + lock.error());
    return kRegistrationLockUnavailable;
  }
  // 0 means success. It stays so unless the preferences are missing or the host refuses a row.
  int16_t result = 0;
  // Filled in by getPluginConfigVar. It may be dereferenced only when that call answered an empty
  // error text, so the error test below has to come first.
  HLXVariableList::const_iterator position;
  const ucstring error = getPluginConfigVar("PluginPrefs"_uc, &position);
  // The variable stores the address of the preferences object as an integer, which is cast back to
  // a pointer below. The object is only borrowed here: this function neither creates nor deletes
  // it.
  PluginPrefs *preferences = nullptr;
  if (!error.empty()) {
    traceInScope(scope.get(), __LINE__, "Could not get PluginPrefs Config Var: "_uc + error);
    result = kRegistrationPreferencesMissing;
  } else if ((preferences = reinterpret_cast<PluginPrefs *>(
                  static_cast<intptr_t>(position->integerValue()))) == nullptr) {
    // The variable exists but holds 0. This gets its own trace line, because the answer is the
    // same code as for a variable that could not be read.
    traceInScope(scope.get(), __LINE__, "PluginPrefs Config Var is NULL."_uc);
    result = kRegistrationPreferencesMissing;
  } else {
    // Decides whether descriptions and parameter help are put into the prototypes. When no
    // booleanPreference call is installed, help is added. The one answer covers the file functions
    // and all rows of the table.
    const bool addHelp =
        pluginPreferencesCalls().booleanPreference
            ? pluginPreferencesCalls().booleanPreference(preferences, "AddHelp"_uc, true)
            : true;
    if (addHelp)
      traceInScope(scope.get(), __LINE__, "Adding Help to Functions."_uc);

    traceInScope(scope.get(), __LINE__, "Adding File Functions"_uc);
    // A reference to the shared set, so it sees what has been filled in up to now. With the set
    // left empty, both steps below do nothing and the plug-in's own functions are still
    // registered.
    const FileFunctionRegistrationCalls &files = fileFunctionRegistrationCalls();
    // Must come before registerFunctions: the choice of functions has to be made by the time they
    // are registered.
    if (files.chooseFunctions)
      files.chooseFunctions(kAllFileFunctions);
    // No result is taken from this call, so the code answered by this function speaks only for the
    // lock, the preferences and the rows of the table.
    if (files.registerFunctions)
      files.registerFunctions(addHelp, true);

    traceInScope(scope.get(), __LINE__, "Adding Plugin Functions"_uc);
    // Asked once before the loop, since the host does not change between rows. From 15.0 on, the
    // call that takes a separate description is used; an older host gets the description only
    // inside the prototype, and only when help is added.
    const bool withDescription = envIsTb_15_0_Plus();
    for (const FunctionRegistrationRow &row : kFunctionRows) {
      // Looked up at registration time and not read straight from the row, so callbacks installed
      // since start-up are taken into account.
      const tbx::ExternalFunctionCallback callback = functionCallbackOfRow(row);
      // A row without a callback is left out silently: a function that could not be carried out is
      // not offered to the host, and the result stays 0.
      if (callback == nullptr)
        continue;
      // Tests for a null pointer, not for an empty text. A row with "" as its description would be
      // registered as a function, so a new constant needs nullptr there, as Mailvane_Append has.
      const bool isConstant = row.description == nullptr;
      // The message is put together only when there is a debug scope to write it to, which spares
      // the string work for each row otherwise.
      if (scope)
        traceInScope(scope.get(), __LINE__,
                     ucstringFromString("Adding " + shortName(row.name) +
                                        (isConstant ? " Constant" : " Function")));
      tbx::errcode code;
      // Needed by both branches, so it is set before them; it replaces the name of the previous
      // row.
      texts.assign(*name, {row.name});
      if (isConstant) {
        // A constant has no parameters and no texts, so its name also serves as its prototype and
        // both counts are 0, whatever the row says. The plain call is used on every host version,
        // since there is no description to hand over.
        code = tbx::ExprEnv::RegisterExternalFunction(*pluginId, row.id, *name, *name, 0, 0,
                                                      row.flags, callback);
      } else {
        // Keywords first, then the description, with the "|" that ends the keywords between them:
        // "Version Mailvane Mailvane Plus|Returns the version of the plug-in." The text is built
        // on older hosts too, but is not passed on there.
        texts.assign(*description, {row.keywords, row.description});
        // appendFunctionPrototype adds to what is already there. Without this clearing, a
        // prototype would begin with text left over from earlier work, such as the prototype of
        // the row before.
        texts.units().clear();
        appendFunctionPrototype(texts.units(), row, addHelp);
        // Moves the finished units into the host's text object, which is the form both
        // registration calls below take.
        RegistrationText::assign(*prototype, texts.units());
        // Both calls get the same id, name, prototype, counts, flags and callback; the first only
        // has the description in addition. A change to one argument list normally belongs in the
        // other as well.
        code = withDescription
                   ? tbx::ExprEnv::RegisterExternalFunctionEx(
                         *pluginId, row.id, *name, *prototype, *description, row.minimumParameters,
                         row.maximumParameters, row.flags, callback)
                   : tbx::ExprEnv::RegisterExternalFunction(
                         *pluginId, row.id, *name, *prototype, row.minimumParameters,
                         row.maximumParameters, row.flags, callback);
      }
      // The first refusal ends the loop. If id 47 is refused, the rows before it, 10 to 45, stay
      // registered and those from 65 on are not tried. Nothing is taken back here;
      // pluginUnregisterFunctions withdraws what was added.
      if (code != 0) {
        result = code;
        break;
      }
    }
  }
  // An answer of 0 does not mean that all rows were registered, because rows without a callback
  // were passed over.
  return result;
}

// Counterpart of pluginRegisterFunctions, working in the same order: file functions, then the
// table. It answers nothing and reads neither the preferences nor the configuration lock, so it
// also runs when registration failed for want of them.
void pluginUnregisterFunctions() {
  std::unique_ptr<FunctionDebug> scope =
      openDebugScope(__FILE__, __LINE__, "pluginUnregisterFunctions");
  // Must match the value used at registration, or the host would be asked to withdraw functions of
  // another identifier.
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  traceInScope(scope.get(), __LINE__, "Removing File Functions"_uc);
  // This entry is tested on its own: it may be empty even when the registering calls were filled
  // in.
  if (fileFunctionRegistrationCalls().unregisterFunctions)
    fileFunctionRegistrationCalls().unregisterFunctions();
  traceInScope(scope.get(), __LINE__, "Removing Plugin Functions"_uc);
  // Goes through all rows, including those that were skipped or never reached after a refusal,
  // because no record is kept of which ones were registered. The host's answer for a row is not
  // looked at, so one failure does not stop the rest.
  for (const FunctionRegistrationRow &row : kFunctionRows)
    tbx::ExprEnv::UnRegisterExternalFunction(*pluginId, row.id);
}

// Puts the registration functions into the plug-in's shared services. Nothing is registered yet:
// the entries are only stored, and replace whatever stood there. It has to run before anyone calls
// these entries.
void installPluginRegistration() {
  // Taken by reference, so the assignments change the shared object itself.
  PluginServices &services = pluginServices();
  services.registerFunctions = pluginRegisterFunctions;
  services.unregisterFunctions = pluginUnregisterFunctions;
  // The two script-step functions come from the script-step registration and are installed
  // together with the others, so that functions and script steps are set up by one call.
  services.registerScriptSteps = pluginRegisterScriptSteps;
  services.unregisterScriptSteps = pluginUnregisterScriptSteps;
}
