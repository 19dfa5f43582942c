// The object IDs of the configuration dialog and the tables its declaration, its reactions and
// its save share: the clear check boxes with their keywords and the four list pages.
#pragma once

#include <array>
#include <cstdint>

enum ConfigurationControlID : int32_t {
  cfgButtonOK = 100,
  cfgButtonCancel = 101,
  cfgAddAttachment = 103,
  cfgRemoveAttachment = 104,
  cfgClearAttachments = 105,
  cfgAddInlineImage = 106,
  cfgRemoveInlineImage = 107,
  cfgClearInlineImages = 108,
  cfgAddEmailHeader = 109,
  cfgRemoveEmailHeader = 110,
  cfgClearEmailHeaders = 111,
  cfgAddContentType = 112,
  cfgRemoveContentType = 113,
  cfgClearContentTypes = 114,
  cfgAddHelp = 203,
  cfgDebugMode = 204,
  cfgExtraDebugInfo = 205,
  cfgDebugLogFolder = 206,
  cfgHost = 207,
  cfgFrom = 208,
  cfgSubject = 209,
  cfgTimeout = 210,
  cfgPriority = 211,
  cfgLineBreak = 212,
  cfgTextHeader = 213,
  cfgTextFooter = 214,
  cfgHTMLHeader = 215,
  cfgHTMLFooter = 216,
  cfgAttachments = 217,
  cfgInlineImages = 218,
  cfgEmailHeaders = 219,
  cfgAuthType = 220,
  cfgUsernameLabel = 221,
  cfgUsername = 222,
  cfgPasswordLabel = 223,
  cfgPassword = 224,
  cfgPopupSent = 225,
  cfgContentTypes = 226,
  cfgClearAll = 227,
  cfgReplyTo = 243,
  cfgTLSType = 245,
  cfgCharSet = 246,
  cfgBreakOnBadRcpt = 247,
  cfgPort = 248,
};

// The layout IDs that the Debug page shifts.
enum ConfigurationLayoutID : int32_t {
  cfgRootBox = 700,
  cfgTopTabs = 701,
  cfgDebugPage = 782,
  cfgBottomRow = 782,
  cfgBottomFill = 783,
  cfgBottomRowWithDebug = 786,
  cfgBottomFillWithDebug = 787,
};

struct ClearCheckBox {
  int32_t objectID;
  const char *caption;
  const char *keyword;
  // In the first column (758) or the second (759).
  bool firstColumn;
};

// In the order the boxes are disabled, enabled and stored.
inline constexpr std::array<ClearCheckBox, 16> kClearCheckBoxes = {{
    {228, "To(s)", "To", true},
    {229, "CC(s)", "CC", true},
    {230, "BCC(s)", "BCC", true},
    {231, "From", "From", true},
    {244, "Reply-To", "ReplyTo", true},
    {232, "Subject", "Subject", true},
    {233, "Priority", "Priority", true},
    {234, "Email Header(s)", "EmailHeaders", true},
    {235, "Text Body", "TextBody", false},
    {236, "Text Header", "TextHeader", false},
    {237, "Text Footer", "TextFooter", false},
    {238, "HTML Body", "HTMLBody", false},
    {239, "HTML Header", "HTMLHeader", false},
    {240, "HTML Footer", "HTMLFooter", false},
    {241, "Inline Image(s)", "HTMLImages", false},
    {242, "Attachment(s)", "Attachments", false},
}};

// A page holding one list with its Add, Remove and Clear All buttons, and the messages of those.
struct ConfigurationListPage {
  int32_t listID;
  int32_t addID;
  int32_t removeID;
  int32_t clearID;
  const char *key;
  // Header and content-type rows are "name=value"; the questions name only the name.
  bool namedRows;
  const char *noRows;
  const char *nothingSelected;
  const char *removeOne;
  const char *removeAll;
};

inline constexpr std::array<ConfigurationListPage, 4> kConfigurationListPages = {{
    {cfgAttachments, cfgAddAttachment, cfgRemoveAttachment, cfgClearAttachments, "Attachments",
     false, "There are no Attachments defined.", "Please select an Attachment to Remove.",
     "Are you sure you want to remove the Attachment:",
     "Are you sure you want to remove all Attachments?"},
    {cfgInlineImages, cfgAddInlineImage, cfgRemoveInlineImage, cfgClearInlineImages, "HTMLImages",
     false, "There are no Inline Images defined.", "Please select an Inline Image to Remove.",
     "Are you sure you want to remove the Inline Image:",
     "Are you sure you want to remove all Inline Images?"},
    {cfgEmailHeaders, cfgAddEmailHeader, cfgRemoveEmailHeader, cfgClearEmailHeaders, "EmailHeaders",
     true, "There are no Email Headers defined.", "Please select an Email Header to Remove.",
     "Are you sure you want to remove the Email Header:",
     "Are you sure you want to remove all Email Headers?"},
    {cfgContentTypes, cfgAddContentType, cfgRemoveContentType, cfgClearContentTypes, "ContentTypes",
     true, "There are no Content-Types defined.", "Please select a Content-Type to Remove.",
     "Are you sure you want to remove the Content-Type:",
     "Are you sure you want to remove all Content-Types?"},
}};

// The items of the character-set pop-up; the Korean item is stored under the name the
// character-set lookup accepts.
inline constexpr std::array<const char *, 23> kCharSetItems = {
    "<No Default>", "ISO-8859-1",     "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",     "ISO-8859-9",   "ISO-8859-15",  "WINDOWS-1250",
    "WINDOWS-1251", "WINDOWS-1252",   "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255",
    "WINDOWS-1256", "WINDOWS-1257",   "BIG5",         "GB2312",       "ISO-2022-JP",
    "KOI8-R",       "KS_C_5601-1987", "UTF-8",
};
inline constexpr const char *kKoreanCharSetItem = "KS_C_5601-1987";
inline constexpr const char *kKoreanCharSetStored = "KS-C-5601-1987";
