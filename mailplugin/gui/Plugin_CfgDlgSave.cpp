// Storing the configuration dialog: each control's value, text, lines or rows copied into its
// preference key as the key's type wants it.
#include <string>

#include "mailplugin/gui/Plugin_CfgDlgIDs.h"
#include "mailplugin/gui/Plugin_CfgDlgLayout.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Reads the nodes of one layout by object ID.
class ConfigurationNodes {
public:
  explicit ConfigurationNodes(const DWLayout &layout) : layout_(layout) {}

  bool find(int32_t objectID, DWLayoutIterator *node) const {
    bool found = false;
    *node = layout_.findLayoutObjectWithID(objectID, &found);
    return found;
  }
  // The item a pop-up shows; empty when none is chosen.
  static ucstring chosenItem(const DWLayoutObject &popUp) {
    const int32_t value = popUp.value();
    return value >= 0 && static_cast<size_t>(value) < popUp.items().size() ? popUp.items()[value]
                                                                           : ucstring();
  }

private:
  const DWLayout &layout_;
};

const char *authTypeWord(int32_t value) {
  switch (value) {
  case 1:
    return "Plain";
  case 2:
    return "Login";
  case 3:
    return "CRAM-MD5";
  case 4:
    return "Auto";
  default:
    return "None";
  }
}

const char *tlsTypeWord(int32_t value) {
  switch (value) {
  case 1:
    return "AfterConnect";
  case 2:
    return "BeforeConnect";
  default:
    return "None";
  }
}

// The text a chosen character-set item is stored as: none for "<No Default>", the lookup's name
// for the Korean item.
ucstring storedCharSet(const ucstring &item) {
  if (item == ucstringFromUTF8CStr(kCharSetItems[0]))
    return ucstring();
  if (item == ucstringFromUTF8CStr(kKoreanCharSetItem))
    return ucstringFromUTF8CStr(kKoreanCharSetStored);
  return item;
}

enum class Stored {
  text,
  quotesStraightened,
  integer,
  priority,
  boolean,
  lines,
  authType,
  password,
  tlsType,
  clears,
  charSet,
};

struct StoredKey {
  // The control the key is read from; for Clears, the Clear All box that heads the clear boxes.
  int32_t objectID;
  const char *key;
  Stored as;
};

// In the order of the save table, so that keys new to the file are appended in it.
constexpr StoredKey kStoredKeys[] = {
    {cfgHost, "Host", Stored::text},
    {cfgFrom, "From", Stored::quotesStraightened},
    {cfgReplyTo, "ReplyTo", Stored::quotesStraightened},
    {cfgSubject, "Subject", Stored::text},
    {cfgPriority, "Priority", Stored::priority},
    {cfgAddHelp, "AddHelp", Stored::boolean},
    {cfgTimeout, "Timeout", Stored::integer},
    {cfgLineBreak, "LineBreak", Stored::integer},
    {cfgTextHeader, "TextHeader", Stored::lines},
    {cfgTextFooter, "TextFooter", Stored::lines},
    {cfgHTMLHeader, "HTMLHeader", Stored::lines},
    {cfgHTMLFooter, "HTMLFooter", Stored::lines},
    {cfgAttachments, "Attachments", Stored::lines},
    {cfgInlineImages, "HTMLImages", Stored::lines},
    {cfgEmailHeaders, "EmailHeaders", Stored::lines},
    {cfgContentTypes, "ContentTypes", Stored::lines},
    {cfgAuthType, "AuthType", Stored::authType},
    {cfgUsername, "Username", Stored::text},
    {cfgPassword, "Password", Stored::password},
    {cfgTLSType, "TLSType", Stored::tlsType},
    {cfgPopupSent, "PopupSent", Stored::boolean},
    {cfgClearAll, "ClearAll", Stored::boolean},
    {cfgClearAll, "Clears", Stored::clears},
    {cfgCharSet, "CharSet", Stored::charSet},
    {cfgBreakOnBadRcpt, "BreakOnBadRcpt", Stored::boolean},
    {cfgPort, "Port", Stored::integer},
};

// The keywords of the clear boxes there are and are checked.
ucstringlist checkedClears(const ConfigurationNodes &nodes) {
  ucstringlist clears;
  DWLayoutIterator node;
  for (const ClearCheckBox &box : kClearCheckBoxes) {
    if (nodes.find(box.objectID, &node) && node->value() != 0)
      clears.push_back(ucstringFromUTF8CStr(box.keyword));
  }
  return clears;
}

void storeKey(const DWLayoutObject &node, const StoredKey &entry, PluginPrefsEx &store) {
  const ucstring key = ucstringFromUTF8CStr(entry.key);
  switch (entry.as) {
  case Stored::text:
    store.setStringPref(key, node.text());
    break;
  case Stored::quotesStraightened:
    store.setStringPref(key, replaceSmartQuotes(node.text()));
    break;
  case Stored::integer:
    store.setIntegerPref(key, static_cast<long>(stringToInteger(node.text(), 10)));
    break;
  case Stored::priority:
    store.setIntegerPref(key, node.value() + 1);
    break;
  case Stored::boolean:
    store.setBooleanPref(key, node.value() != 0);
    break;
  case Stored::lines:
    store.setListPref(key, node.items());
    break;
  case Stored::authType:
    store.setStringPref(key, ucstringFromUTF8CStr(authTypeWord(node.value())));
    break;
  case Stored::password:
    store.setPasswordPref(key, node.text());
    break;
  case Stored::tlsType:
    store.setStringPref(key, ucstringFromUTF8CStr(tlsTypeWord(node.value())));
    break;
  case Stored::charSet:
    // A name the pop-up does not list shows no item; it stays as stored until one is chosen.
    if (node.value() >= 0)
      store.setStringPref(key, storedCharSet(ConfigurationNodes::chosenItem(node)));
    break;
  case Stored::clears:
    break;
  }
}

} // namespace

void storeConfigurationLayout(const DWLayout &layout, PluginPrefsEx &store) {
  const ConfigurationNodes nodes(layout);
  DWLayoutIterator node;
  for (const StoredKey &entry : kStoredKeys) {
    if (entry.as == Stored::clears)
      store.setListPref(ucstringFromUTF8CStr(entry.key), checkedClears(nodes));
    else if (nodes.find(entry.objectID, &node))
      storeKey(*node, entry, store);
  }
}
