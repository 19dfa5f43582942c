// The preference key table and lookups in it.
#include "mailplugin/preferences/PreferenceKeys.h"

#include <array>

#include "mailplugin/text/StringHelpers.h"

namespace {

using enum PreferenceType;

// Holds the preference defaults in one constant table and answers questions about a key from it.
// Each lookup walks the table through findPreferenceKey, and the typed default functions then
// check the entry's type, so that a default is given out only as the kind of value it was declared
// to be. The table is a compile-time constant with static lifetime, so the entry pointers and the
// span handed out stay valid and can be read without a lock.
constexpr std::array kKeys = {
    PreferenceKey{"AddHelp", boolean, "", 1, 1, "Add Function Help"},
    PreferenceKey{"Host", text, kPlaceholderHost, 0, 2, nullptr},
    PreferenceKey{"Port", integer, "", 25, 3, nullptr},
    PreferenceKey{"Priority", integer, "", 3, 4, nullptr},
    PreferenceKey{"Timeout", integer, "", 30, 5, nullptr},
    PreferenceKey{"LineBreak", integer, "", 76, 6, "Line Break"},
    PreferenceKey{"DisableEmailValidation", boolean, "", 0, 7, "Disable Email Validation"},
    PreferenceKey{"PopupSent", boolean, "", 0, 8, "Popup Sent"},
    PreferenceKey{"ClearAll", boolean, "", 0, 9, "Clear All"},
    PreferenceKey{"AuthType", text, "None", 0, 10, "Auth Type"},
    PreferenceKey{"Username", text, "", 0, 11, nullptr},
    PreferenceKey{"Password", password, "", 0, 12, nullptr},
    PreferenceKey{"From", text, kPlaceholderSender, 0, 13, nullptr},
    PreferenceKey{"ReplyTo", text, "", 0, 14, "Reply-To"},
    PreferenceKey{"Subject", text, "Email from Mailvane Plus", 0, 15, nullptr},
    PreferenceKey{"TLSType", text, "None", 0, 16, "TLS Type"},
    PreferenceKey{"CharSet", text, "", 0, 17, "Character Set"},
    PreferenceKey{"BreakOnBadRcpt", boolean, "", 1, 18, "Break on Bad RCPT"},
    PreferenceKey{"DNSIP", text, "", 0, 19, nullptr},
    PreferenceKey{"TextHeader", list, "", 0, 20, "Text Header"},
    PreferenceKey{"TextFooter", list, "", 0, 21, "Text Footer"},
    PreferenceKey{"HTMLHeader", list, "", 0, 22, "HTML Header"},
    PreferenceKey{"HTMLFooter", list, "", 0, 23, "HTML Footer"},
    PreferenceKey{"Attachments", list, "", 0, 24, nullptr},
    PreferenceKey{"HTMLImages", list, "", 0, 25, "HTML Images"},
    PreferenceKey{"EmailHeaders", list, "", 0, 26, "Extra Headers"},
    PreferenceKey{"ContentTypes", list, "", 0, 27, "Content Types"},
    PreferenceKey{"Clears", list, "", 0, 28, nullptr},
    PreferenceKey{"SSLVerifyPeer", boolean, "", 1, 0, nullptr},
    PreferenceKey{"SSLVerifyHost", boolean, "", 1, 0, nullptr},
    PreferenceKey{"FQDN", text, "", 0, 0, nullptr},
    PreferenceKey{"LastStatusLeft", integer, "", -1, 0, nullptr},
    PreferenceKey{"LastStatusTop", integer, "", -1, 0, nullptr},
    PreferenceKey{"LastAdvancedDialogLeft", integer, "", 0, 0, nullptr},
    PreferenceKey{"LastAdvancedDialogTop", integer, "", 0, 0, nullptr},
    PreferenceKey{"LastAdvancedDialogWidth", integer, "", 0, 0, nullptr},
    PreferenceKey{"LastAdvancedDialogHeight", integer, "", 0, 0, nullptr},
    PreferenceKey{"DebugMode", debugSwitch, "", 0, 0, nullptr},
    PreferenceKey{"ExtraDebugInfo", debugSwitch, "", 0, 0, nullptr},
    PreferenceKey{"UseSystemLog", debugSwitch, "", 0, 0, nullptr},
};

// Folds two failures into one null, an unknown key and a key of another type, so callers need a
// single test. A caller that accepts just one type passes it twice.
const PreferenceKey *keyOfType(const ucstring &name, PreferenceType first, PreferenceType second) {
  const PreferenceKey *key = findPreferenceKey(name);
  return key != nullptr && (key->type == first || key->type == second) ? key : nullptr;
}

} // namespace

std::span<const PreferenceKey> preferenceKeys() {
  return kKeys;
}

// Both names are normalized before they are compared, so " port " finds "Port". The first match
// wins: of two rows whose names normalize alike, the second could never be reached.
const PreferenceKey *findPreferenceKey(const ucstring &name) {
  const ucstring normalized = stringNormalize(name);
  for (const PreferenceKey &key : kKeys) {
    if (stringNormalize(ucstringFromUTF8String(key.name)) == normalized)
      return &key;
  }
  return nullptr;
}

// "AuthType" gives "None", but "Port" gives an empty text although it has a row, because its type
// is integer.
ucstring preferenceTextDefault(const ucstring &name) {
  const PreferenceKey *key = keyOfType(name, text, password);
  return key != nullptr ? ucstringFromUTF8String(key->textDefault) : ucstring();
}

// A 0 does not tell whether the key exists: "LastAdvancedDialogTop" has 0 as its default, while
// "Host" gets it for being a text.
long preferenceIntegerDefault(const ucstring &name) {
  const PreferenceKey *key = keyOfType(name, integer, integer);
  return key != nullptr ? key->integerDefault : 0;
}

// Debug switches follow the boolean rule. "AddHelp" holds 1 and gives true; "Timeout" gives false
// in spite of its 30, since its type is refused first.
bool preferenceBooleanDefault(const ucstring &name) {
  const PreferenceKey *key = keyOfType(name, boolean, debugSwitch);
  return key != nullptr && key->integerDefault != 0;
}

// An unknown key answers false, so a new password key is recognised only once it has a row of the
// password type.
bool isPasswordPreference(const ucstring &name) {
  const PreferenceKey *key = findPreferenceKey(name);
  return key != nullptr && key->type == PreferenceType::password;
}
