// The table of every preference key the plug-in reads or writes, with its type and the default
// that every reader uses when the key is absent from the file.
#pragma once

#include <cstddef>
#include <span>

#include "mailplugin/core/PlaceholderAddresses.h"
#include "mailplugin/text/ucstring.h"

enum class PreferenceType { text, integer, boolean, list, password, debugSwitch };

struct PreferenceKey {
  const char *name;
  PreferenceType type;
  // Texts and passwords: the default text; lists: none (readers keep the list they prepared).
  const char *textDefault;
  // Integers: the default; booleans: 1 or 0.
  long integerDefault;
  // The number of the choice in the configure-option script steps, 0 when they do not offer it.
  int stepNumber;
  // The choice's label where it differs from the key, else null.
  const char *stepLabel;
};

// The placeholders for the server and sender (kPlaceholderHost, kPlaceholderSender,
// kPlaceholderSenderAddress) are the defaults of "Host" and "From" wherever the user has set none.

// Every key, in the order of the configure-option steps, then the keys the steps do not offer.
std::span<const PreferenceKey> preferenceKeys();

// The key's entry, matched trimmed and without regard to case; null for a key not in the table.
const PreferenceKey *findPreferenceKey(const ucstring &name);

// The defaults of the table; a key of another type, or not in the table, gives an empty text,
// 0 or false.
ucstring preferenceTextDefault(const ucstring &name);
long preferenceIntegerDefault(const ucstring &name);
bool preferenceBooleanDefault(const ucstring &name);

// Whether the key holds a password, whose value never reaches a log.
bool isPasswordPreference(const ucstring &name);
