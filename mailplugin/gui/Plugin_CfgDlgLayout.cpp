// Declaring the configuration dialog: the Basics, Head/Foot, Attach/Images, Extras, Advanced,
// About and Debug pages, each control's value read from its preference key, and the pages a tab
// name brings to the front.
#include "mailplugin/gui/Plugin_CfgDlgLayout.h"

#include <CoreServices/OSServices.h>

#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostEnvironment.h"
#include "mailplugin/gui/Plugin_CfgDlgIDs.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

namespace {

// Numbers are shown in plain edit fields, so they become text here. The save turns that text back
// with a base-10 parse, which is why no grouping or unit may be added: 30 becomes "30".
ucstring decimal(long value) {
  return ucstringFromUTF8String(std::to_string(value));
}

// One accepted tab name with the pages it opens. Both page numbers count from 1 in the order the
// tabs are added, so moving, inserting or removing a tab means renumbering the rows here.
struct PageSelector {
  // Compared with an already normalised name, so it must be written trimmed and in upper case or
  // it can't match.
  const char *name;
  int32_t topPage;
  int32_t subPage;
};

// In declaration order; the empty name is Basics.
constexpr PageSelector kPageSelectors[] = {
    {"", 1, 0},
    {"BASICS", 1, 0},
    {"HEAD/FOOT", 2, 0},
    {"TEXT HEADER", 2, 1},
    {"TEXT FOOTER", 2, 2},
    {"HTML HEADER", 2, 3},
    {"HTML FOOTER", 2, 4},
    {"ATTACH/IMAGES", 3, 0},
    {"ATTACHMENTS", 3, 1},
    {"INLINE IMAGES", 3, 2},
    {"EXTRAS", 4, 0},
    {"EMAIL HEADERS", 4, 1},
    {"CONTENT-TYPES", 4, 2},
    {"AUTHENTICATION", 4, 3},
    {"AFTER SEND", 4, 4},
    {"ADVANCED", 5, 0},
    {"ABOUT", 6, 0},
    {"DEBUG", 7, 0},
};

// The position is the stored priority less one: priority 3 shows index 2, "Normal (3)", and the
// save adds the one back.
constexpr const char *kPriorityItems[] = {"Highest (1)", "High (2)", "Normal (3)", "Low (4)",
                                          "Lowest (5)"};
// The order is shared with the word list in authentication() and with authTypeWord() in the save.
// Index 3 has to mean CRAM-MD5 in all three, or a setting would change just by opening and storing
// the dialog.
constexpr const char *kAuthTypeItems[] = {"None (off)", "Plain", "Login", "CRAM-MD5", "Auto"};
// The order is tied in the same way to the words looked up in authentication() and to
// tlsTypeWord() in the save.
constexpr const char *kTLSTypeItems[] = {"None (off)", "After Connect (StartTLS)",
                                         "Before Connect (Alt. Port)"};

// The About page's own texts.
constexpr const char *kWebAddress = "https://www.example.com/";
constexpr const char *kNoticeLine = "Thank you for using Mailvane Plus.";

// Builds the pages of one dialog, reading the store as it goes.
class ConfigurationDeclaration {
public:
  // Keeps references to both arguments, so the layout and the store must outlive this object. The
  // store is const here: declaring the pages reads preferences and changes none.
  ConfigurationDeclaration(DWLayout &layout, const PluginPrefsEx &store)
      : layout_(layout), store_(store) {}

  // Each page method appends one tab to the control it is given, so the order of the calls decides
  // the tab numbers.
  void basics(DWLayoutIterator tabs);
  void headFoot(DWLayoutIterator tabs, int32_t subPage);
  void attachImages(DWLayoutIterator tabs, int32_t subPage);
  void extras(DWLayoutIterator tabs, int32_t subPage);
  void advanced(DWLayoutIterator tabs);
  void about(DWLayoutIterator tabs);
  void debug(DWLayoutIterator tabs);

private:
  DWLayoutIterator labelledRow(DWLayoutIterator page, int32_t rowID, int32_t labelID,
                               const char *caption, int32_t labelWidth = 100);
  DWLayoutIterator edit(DWLayoutIterator row, int32_t objectID, const ucstring &text, int32_t width,
                        const char *hint);
  DWLayoutIterator popUp(DWLayoutIterator row, int32_t objectID, const char *const *items,
                         size_t count, int32_t value);
  DWLayoutIterator checkBox(DWLayoutIterator page, int32_t objectID, const char *caption,
                            bool checked);
  void listPage(DWLayoutIterator tabs, int32_t pageID, const char *pageText, int32_t labelID,
                const char *labelText, int32_t rowID, const ConfigurationListPage &list);
  void textPage(DWLayoutIterator tabs, int32_t pageID, const char *pageText, int32_t labelID,
                const char *labelText, int32_t editID, const char *key);
  void authentication(DWLayoutIterator tabs);
  void afterSend(DWLayoutIterator tabs);
  // A fresh copy of the list stored under the key, which can be handed to a control without
  // touching the store.
  ucstringlist listOf(const char *key) const;

  DWLayout &layout_;
  const PluginPrefsEx &store_;
};

// Adds the label before anything else, so it is the row's first child. authentication() relies on
// that to reach the labels. The row is returned for the caller to put its control in.
DWLayoutIterator ConfigurationDeclaration::labelledRow(DWLayoutIterator page, int32_t rowID,
                                                       int32_t labelID, const char *caption,
                                                       int32_t labelWidth) {
  DWLayoutIterator row = layout_.addHBox(page, rowID);
  layout_.addLabel(row, labelID, ucstringFromUTF8CStr(caption))->setMinWidth(labelWidth);
  return row;
}

// Takes any container, not just a labelled row; the Debug page puts its folder field straight into
// the page. A null hint leaves the node's hint as it was created. The node is returned so that
// callers can add features, as the password field does.
DWLayoutIterator ConfigurationDeclaration::edit(DWLayoutIterator row, int32_t objectID,
                                                const ucstring &text, int32_t width,
                                                const char *hint) {
  DWLayoutIterator node = layout_.addEdit(row, objectID);
  node->setMinWidth(width);
  node->mutableText() = text;
  if (hint != nullptr)
    node->mutableHint() = ucstringFromUTF8CStr(hint);
  return node;
}

// The value is a 0-based index into the items. -1 is a legal input that selects no item;
// charSetItem() returns it for a name it can't find, and the save then leaves that key alone.
DWLayoutIterator ConfigurationDeclaration::popUp(DWLayoutIterator row, int32_t objectID,
                                                 const char *const *items, size_t count,
                                                 int32_t value) {
  DWLayoutIterator node = layout_.addComboBox(row, objectID);
  node->_setFeatures(0);
  node->setMinWidth(300);
  for (size_t index = 0; index < count; ++index)
    node->mutableItems().push_back(ucstringFromUTF8CStr(items[index]));
  node->setValue(value);
  return node;
}

DWLayoutIterator ConfigurationDeclaration::checkBox(DWLayoutIterator page, int32_t objectID,
                                                    const char *caption, bool checked) {
  DWLayoutIterator node = layout_.addCheckBox(page, objectID, ucstringFromUTF8CStr(caption));
  node->setValue(checked ? 1 : 0);
  return node;
}

ucstringlist ConfigurationDeclaration::listOf(const char *key) const {
  ucstringlist items;
  store_.listPref(ucstringFromUTF8CStr(key), &items);
  return items;
}

// Gives the 1-based position of the word that equals the value, or 0 if none does, so that 0 falls
// on the "None (off)" item heading the pop-ups. The words must be in normalised form. With PLAIN,
// LOGIN, CRAM-MD5, AUTO, a stored "Login" gives 2, while "None", an empty value or an unknown word
// gives 0.
int32_t indexOfNormalised(const ucstring &value, std::initializer_list<const char *> words) {
  const ucstring normalised = stringNormalize(value);
  int32_t index = 1;
  for (const char *word : words) {
    if (normalised == ucstringFromUTF8CStr(word))
      return index;
    ++index;
  }
  return 0;
}

void ConfigurationDeclaration::basics(DWLayoutIterator tabs) {
  DWLayoutIterator page = layout_.addTab(tabs, 702, "Basics"_uc, true);
  layout_.addLabel(page, 703, "Default Settings"_uc);
  edit(labelledRow(page, 704, 705, "SMTP Host"), cfgHost, store_.stringPref("Host"_uc), 300,
       "The Domain Name or IP Address of the Default SMTP Mail Server.");
  edit(labelledRow(page, 706, 707, "From"), cfgFrom, store_.stringPref("From"_uc), 300,
       "The Default From Email Address.");
  edit(labelledRow(page, 708, 709, "Reply-To"), cfgReplyTo, store_.stringPref("ReplyTo"_uc), 300,
       "The Default Reply-To Email Address. (Leave blank for no Reply-To.)");
  edit(labelledRow(page, 710, 711, "Subject"), cfgSubject, store_.stringPref("Subject"_uc), 300,
       "The Default Email Subject.");
  // Stored priorities count from 1 and pop-up items from 0, hence the subtraction below: a stored
  // 1 selects index 0, "Highest (1)".
  const long priority = store_.integerPref("Priority"_uc);
  popUp(labelledRow(page, 712, 713, "Priority"), cfgPriority, kPriorityItems, 5,
        static_cast<int32_t>(priority - 1))
      ->mutableHint() = "The Default Email Priority. (Default Priority is 'Normal'.)"_uc;
  checkBox(page, cfgAddHelp, "Add Help Comments to External Functions",
           store_.booleanPref("AddHelp"_uc))
      ->mutableHint() =
      ucstringFromUTF8CStr("If Checked, Function specific Help will be added to Calculations "
                           "when inserting the Plug-in's Functions.");
  layout_.addFill(page, 714);
  layout_.addSeparator(page, 715);
  // The two numeric rows use a 200-wide label instead of the default 100, so their longer captions
  // fit and their narrow fields line up.
  edit(labelledRow(page, 716, 717, "Connection Timeout (in secs)", 200), cfgTimeout,
       decimal(store_.integerPref("Timeout"_uc)), 50,
       "The Number of Seconds to wait for the Mail Server to respond to a Connection Attempt. "
       "(Default Timeout is 30 Seconds.)");
  edit(labelledRow(page, 718, 719, "SMTP Line Break Column", 200), cfgLineBreak,
       decimal(store_.integerPref("LineBreak"_uc)), 50,
       "The Number of Characcters per line in an Encoded Email. (Default Line Break Column is "
       "76.)");
}

// The text is kept as a list with one entry per line, not as a single string. The save reads the
// node's items back into the same key, so the control must be filled through its items and not its
// text.
void ConfigurationDeclaration::textPage(DWLayoutIterator tabs, int32_t pageID, const char *pageText,
                                        int32_t labelID, const char *labelText, int32_t editID,
                                        const char *key) {
  DWLayoutIterator page = layout_.addTab(tabs, pageID, ucstringFromUTF8CStr(pageText), true);
  layout_.addLabel(page, labelID, ucstringFromUTF8CStr(labelText));
  DWLayoutIterator node = layout_.addMultiLineEdit(page, editID);
  node->setMinWidth(400);
  node->setMinHeight(200);
  node->mutableItems() = listOf(key);
}

// The four sub-pages must stay in the order of the "HEAD/FOOT" group of kPageSelectors: "HTML
// HEADER" carries sub-page 3 because it is the third tab added here.
void ConfigurationDeclaration::headFoot(DWLayoutIterator tabs, int32_t subPage) {
  DWLayoutIterator page = layout_.addTab(tabs, 720, "Head/Foot"_uc, true);
  DWLayoutIterator inner = layout_.addTabControl(page, 721);
  textPage(inner, 722, "Text Header", 723, "Default Text Body Header", cfgTextHeader, "TextHeader");
  textPage(inner, 724, "Text Footer", 725, "Default Text Body Footer", cfgTextFooter, "TextFooter");
  textPage(inner, 726, "HTML Header", 727, "Default HTML Body Header", cfgHTMLHeader, "HTMLHeader");
  textPage(inner, 728, "HTML Footer", 729, "Default HTML Body Footer", cfgHTMLFooter, "HTMLFooter");
  // Set once the tabs exist. 0 means that the requested name selected no sub-page here.
  inner->setValue(subPage);
}

// The button and list IDs come from the table entry, while the page, label and row IDs are passed
// in. The entry's key both fills the list here and names the preference that the save writes, so
// the two must agree.
void ConfigurationDeclaration::listPage(DWLayoutIterator tabs, int32_t pageID, const char *pageText,
                                        int32_t labelID, const char *labelText, int32_t rowID,
                                        const ConfigurationListPage &list) {
  DWLayoutIterator page = layout_.addTab(tabs, pageID, ucstringFromUTF8CStr(pageText), true);
  layout_.addLabel(page, labelID, ucstringFromUTF8CStr(labelText));
  DWLayoutIterator row = layout_.addHBox(page, rowID);
  layout_.addButton(row, list.addID, "Add"_uc);
  layout_.addButton(row, list.removeID, "Remove"_uc);
  layout_.addButton(row, list.clearID, "Clear All"_uc);
  DWLayoutIterator node = layout_.addListBox(page, list.listID);
  node->_setFeatures(0);
  node->setMinWidth(400);
  node->setMinHeight(150);
  node->mutableItems() = listOf(list.key);
}

// Entries 0 and 1 of kConfigurationListPages are picked by position, as 2 and 3 are in extras().
// Reordering that table would put the wrong list under a tab's caption.
void ConfigurationDeclaration::attachImages(DWLayoutIterator tabs, int32_t subPage) {
  DWLayoutIterator page = layout_.addTab(tabs, 730, "Attach/Images"_uc, true);
  DWLayoutIterator inner = layout_.addTabControl(page, 731);
  listPage(inner, 732, "Attachments", 733, "Default Email Attachments", 734,
           kConfigurationListPages[0]);
  listPage(inner, 735, "Inline Images", 736, "Default Email Inline Images", 737,
           kConfigurationListPages[1]);
  inner->setValue(subPage);
}

void ConfigurationDeclaration::authentication(DWLayoutIterator tabs) {
  DWLayoutIterator page = layout_.addTab(tabs, 746, "Authentication"_uc, true);
  layout_.addLabel(page, 747, "Default Authentication Settings"_uc);
  // The words follow kAuthTypeItems from its second item on, so the result is directly the
  // pop-up's index: "CRAM-MD5" gives 3.
  const int32_t authType =
      indexOfNormalised(store_.stringPref("AuthType"_uc), {"PLAIN", "LOGIN", "CRAM-MD5", "AUTO"});
  popUp(labelledRow(page, 748, 749, "Type"), cfgAuthType, kAuthTypeItems, 5, authType);
  // Index 0 is "None (off)", where a user name and password have no use. Their fields are still
  // filled and only disabled; the save ignores the enabled state, so stored credentials survive
  // while authentication is off.
  const bool withLogin = authType != 0;
  DWLayoutIterator userRow = labelledRow(page, 750, cfgUsernameLabel, "Username");
  DWLayoutIterator user =
      edit(userRow, cfgUsername, store_.stringPref("Username"_uc), 300, nullptr);
  DWLayoutIterator passwordRow = labelledRow(page, 751, cfgPasswordLabel, "Password");
  DWLayoutIterator password =
      edit(passwordRow, cfgPassword, store_.passwordPref("Password"_uc), 300, nullptr);
  // Adds the password flag to the features the edit field already has, instead of replacing them.
  password->_setFeatures(static_cast<int16_t>(password->features() | dwFeatureEditPassword));
  // Labels and fields are switched together. The labels are reached as the first children of their
  // rows, which holds because labelledRow() adds the label before the field.
  for (DWLayoutIterator node :
       {DWLayoutTree::first_child(userRow), user, DWLayoutTree::first_child(passwordRow), password})
    node->setEnabled(withLogin);
  popUp(labelledRow(page, 752, 753, "TLS/SSL Type"), cfgTLSType, kTLSTypeItems, 3,
        indexOfNormalised(store_.stringPref("TLSType"_uc), {"AFTERCONNECT", "BEFORECONNECT"}));
}

void ConfigurationDeclaration::afterSend(DWLayoutIterator tabs) {
  DWLayoutIterator page = layout_.addTab(tabs, 754, "After Send"_uc, true);
  layout_.addLabel(page, 755, "Mailvane will do the following after sending each Email"_uc);
  checkBox(page, cfgPopupSent, "Popup \"Email Sent Successfully.\" or Error Dialog",
           store_.booleanPref("PopupSent"_uc));
  DWLayoutIterator frame = layout_.addVBox(page, 756);
  frame->_setFeatures(dwFeatureBoxBorder);
  frame->mutableText() = "Mailvane will clear each of the following:"_uc;
  // With Clear All on, the single boxes below are disabled but still show their own stored state.
  // The save collects checked boxes whether or not they are enabled, so the individual choices are
  // kept for when Clear All is turned off.
  const bool clearAll = store_.booleanPref("ClearAll"_uc);
  checkBox(frame, cfgClearAll, "Clear All of the following", clearAll);
  DWLayoutIterator columns = layout_.addHBox(frame, 757);
  DWLayoutIterator first = layout_.addVBox(columns, 758);
  DWLayoutIterator second = layout_.addVBox(columns, 759);
  const ucstringlist clears = listOf("Clears");
  // A box is checked when its keyword, not its caption, is in the stored list: "Inline Image(s)"
  // is looked up as "HTMLImages". One pass fills both columns, each keeping the table's order.
  for (const ClearCheckBox &box : kClearCheckBoxes) {
    const bool checked =
        stringlistIndexOfString(clears, ucstringFromUTF8CStr(box.keyword), false) >= 0;
    checkBox(box.firstColumn ? first : second, box.objectID, box.caption, checked)
        ->setEnabled(!clearAll);
  }
}

// Authentication and After Send are added after the two lists, which makes them sub-pages 3 and 4,
// as kPageSelectors expects.
void ConfigurationDeclaration::extras(DWLayoutIterator tabs, int32_t subPage) {
  DWLayoutIterator page = layout_.addTab(tabs, 738, "Extras"_uc, true);
  DWLayoutIterator inner = layout_.addTabControl(page, 739);
  listPage(inner, 740, "Email Headers", 741, "Default Extra Email Headers", 742,
           kConfigurationListPages[2]);
  listPage(inner, 743, "Content-Types", 744, "Attachment and Inline Image Content-Types", 745,
           kConfigurationListPages[3]);
  authentication(inner);
  afterSend(inner);
  inner->setValue(subPage);
}

// The pop-up item of a stored character set; the Korean item also stands for the name it is
// stored under. -1 for a name the pop-up lacks.
int32_t charSetItem(const ucstring &stored) {
  // No stored character set is shown as item 0, "<No Default>", and the save turns that item back
  // into an empty value.
  if (stored.empty())
    return 0;
  ucstringlist items;
  for (const char *item : kCharSetItems)
    items.push_back(ucstringFromUTF8CStr(item));
  // The stored Korean name is spelled with hyphens and the item with underscores, so a plain
  // search would miss it. "KS-C-5601-1987" is therefore mapped to the item's spelling and gives
  // index 21.
  if (stringNormalize(stored) == ucstringFromUTF8CStr(kKoreanCharSetStored))
    return stringlistIndexOfString(items, ucstringFromUTF8CStr(kKoreanCharSetItem), true);
  // "UTF-8" gives 22, the last item. A result of -1 leaves the pop-up without a choice, and the
  // save then skips the key so that the unlisted name isn't lost.
  return stringlistIndexOfString(items, stored, false);
}

void ConfigurationDeclaration::advanced(DWLayoutIterator tabs) {
  DWLayoutIterator page = layout_.addTab(tabs, 760, "Advanced"_uc, true);
  layout_.addLabel(page, 761, "Advanced Settings"_uc);
  popUp(labelledRow(page, 762, 763, "Email Character Set: "), cfgCharSet, kCharSetItems.data(),
        kCharSetItems.size(), charSetItem(store_.stringPref("CharSet"_uc)));
  layout_.addSeparator(page, 764);
  checkBox(page, cfgBreakOnBadRcpt, "Abort Email if any recipient is invalid",
           store_.booleanPref("BreakOnBadRcpt"_uc));
  edit(labelledRow(page, 765, 766, "Port"), cfgPort, decimal(store_.integerPref("Port"_uc)), 300,
       nullptr);
}

// Fixed content only: nothing is read from the store, and no key is saved from these IDs.
void ConfigurationDeclaration::about(DWLayoutIterator tabs) {
  DWLayoutIterator page = layout_.addTab(tabs, 767, "About"_uc, true);
  DWLayoutIterator row = layout_.addHBox(page, 768);
  // This fill and the one added after the texts take up the spare width on both sides, which keeps
  // the text column centred beside the logo. The fills inside the column do the same for its
  // height.
  layout_.addFill(row, 769);
  DWLayoutIterator texts = layout_.addVBox(row, 770);
  layout_.addFill(texts, 771);
  DWLayoutIterator title = layout_.addLabel(
      texts, 772,
      "Mailvane Plus - A Simple Mail Transfer Protocol (SMTP) Plug-in for Tabrix Studio."_uc);
  title->setMaxWidth(225);
  title->_setFeatures(dwFeatureLabelExpandRight | dwFeatureLabelCentred);
  layout_.addLabel(texts, 773, "Version 6.0.0"_uc)
      ->_setFeatures(dwFeatureLabelExpandRight | dwFeatureLabelCentred);
  layout_.addFill(texts, 774);
  layout_.addFill(row, 775);
  DWLayoutIterator logo = layout_.addPicture(row, 776);
  logo->_setFeatures(dwFeaturePictureFromResource);
  logo->mutableText() = "Plugin_Logo.png"_uc;
  layout_.addFill(page, 777);
  DWLayoutIterator visit = layout_.addHBox(page, 778);
  layout_.addLabel(visit, 779, "Visit us at:"_uc);
  DWLayoutIterator link = layout_.addLabel(visit, 780, ucstringFromUTF8CStr(kWebAddress));
  link->_setFeatures(dwFeatureLabelHyperlink);
  link->mutableHint() = "Click to open in your Web Browser."_uc;
  layout_.addLabel(page, 781, ucstringFromUTF8CStr(kNoticeLine));
}

// These controls start from the debug module's current settings, not from the preferences store.
// storeConfigurationLayout() has no entries for them either, so it does not carry changes made on
// this page.
void ConfigurationDeclaration::debug(DWLayoutIterator tabs) {
  DWLayoutIterator page = layout_.addTab(tabs, cfgDebugPage, "Debug"_uc, true);
  const bool debugOn = debugMode() != debugModeOff;
  checkBox(page, cfgDebugMode, "Enable Debug Mode", debugOn);
  // This page uses IDs 782 to 785, which overlap those of the bottom row in a dialog without it.
  // declareConfigurationLayout() picks other IDs for that row when this page is present.
  DWLayoutIterator gap = layout_.addSpace(page, 783);
  gap->setMinHeight(4);
  gap->setMaxHeight(4);
  DWLayoutIterator row = layout_.addHBox(page, 784);
  // Equal minimum and maximum widths make a fixed indent, setting the dependent check box in under
  // the one that enables it.
  DWLayoutIterator indent = layout_.addSpace(row, 785);
  indent->setMinWidth(15);
  indent->setMaxWidth(15);
  checkBox(row, cfgExtraDebugInfo, "Include Extra Information", extraDebugInfo())
      ->setEnabled(debugOn);
  edit(page, cfgDebugLogFolder, debugLogFolderName(), 300,
       "This is the location of the Debug Log Text File on your Hard Drive.");
}

} // namespace

// The first matching row wins. "Text Footer" normalises to "TEXT FOOTER" and gives top page 2,
// sub-page 2. "DEBUG" gives page 7 whether or not that page gets declared, so the caller has to
// declare it for that name.
ConfigurationTabSelection configurationTabSelection(const ucstring &tabName) {
  const ucstring normalised = stringNormalize(tabName);
  for (const PageSelector &selector : kPageSelectors) {
    if (normalised == ucstringFromUTF8CStr(selector.name))
      return {selector.topPage, selector.subPage};
  }
  return {};
}

bool configurationShowsDebugPage(const ucstring &tabName) {
  if (stringNormalize(tabName) == "DEBUG"_uc)
    return true;
  // GetKeys reports the keyboard as it is at this moment, so this must be called while the keys
  // are still held, before the dialog is built. Either key alone is not enough.
  KeyMap keys{};
  GetKeys(keys);
  const auto *keyMap = reinterpret_cast<const BigEndianUInt32 *>(keys);
  return isKeyDown(keyMap, modifierKeyShift) && isKeyDown(keyMap, modifierKeyControl);
}

// Expects an empty layout and a withDebugPage that is true whenever the name selects Debug, which
// configurationShowsDebugPage() guarantees for the same name. Holding the keys with another name
// adds the page without opening it.
void declareConfigurationLayout(DWLayout &layout, const PluginPrefsEx &store,
                                const ucstring &tabName, bool withDebugPage) {
  const ConfigurationTabSelection selection = configurationTabSelection(tabName);
  DWLayoutIterator root = layout.setupLayout(cfgRootBox, true);
  DWLayoutIterator tabs = layout.addTabControl(root, cfgTopTabs);
  ConfigurationDeclaration pages(layout, store);
  // Passes the sub-page only to the top page it belongs to. "INLINE IMAGES" selects 3 and 2, so
  // attachImages() gets 2 while headFoot() and extras() get 0.
  auto subPageOf = [&](int32_t topPage) {
    return selection.topPage == topPage ? selection.subPage : 0;
  };
  // The call order fixes the top page numbers 1 to 6 used in kPageSelectors and in the subPageOf()
  // calls. Debug comes last so that leaving it out shifts no other page.
  pages.basics(tabs);
  pages.headFoot(tabs, subPageOf(2));
  pages.attachImages(tabs, subPageOf(3));
  pages.extras(tabs, subPageOf(4));
  pages.advanced(tabs);
  pages.about(tabs);
  if (withDebugPage)
    pages.debug(tabs);
  // Done after all tabs are added, so that the selected number refers to an existing page. An
  // unknown name passes 0.
  tabs->setValue(selection.topPage);

  // Without the Debug page the row and its fill use 782 and 783. With it those IDs are taken, so
  // 786 and 787 are used, keeping each object ID unique for lookups by ID.
  DWLayoutIterator row = layout.addHBox(root, withDebugPage ? cfgBottomRowWithDebug : cfgBottomRow);
  layout.addFill(row, withDebugPage ? cfgBottomFillWithDebug : cfgBottomFill);
  // Both buttons close the dialog and neither stores anything by itself; writing the controls back
  // takes a separate call to storeConfigurationLayout().
  layout.addButton(row, cfgButtonCancel, "Cancel"_uc)
      ->_setFeatures(dwFeatureButtonCancel | dwFeatureButtonCloses);
  layout.addButton(row, cfgButtonOK, "OK"_uc)
      ->_setFeatures(dwFeatureButtonDefault | dwFeatureButtonCloses);

  layout.mutableTitle() = "Mailvane Plus - A Tabrix Studio Plug-in"_uc;
  layout.setResizableRight(true);
  layout.setResizableDown(true);
  layout.setLiveResize(true);
}
