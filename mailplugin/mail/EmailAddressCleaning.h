// The one cleaner every e-mail address passes before it enters the message: normalises the forms
// people type into "Name <local@domain>", "<local@domain> comment" or the bare address, or
// rejects the text.
#pragma once

#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

// Cleans one address. On success *cleaned holds the normalised address and *error is empty; on
// rejection *cleaned is empty and *error the text as passed. Either pointer may be null. A text
// holding CR, LF or NUL is always rejected, also with validation switched off, and so is a text
// that holds a second address outside a quoted name or a comment.
void cleanOneEmailAddress(const ucstring &address, ucstring *cleaned, ucstring *error);

// Cleans a list whose entries may each hold several addresses separated by "," or ";", read as
// RFC 5322 reads them (separators inside quoted strings and comments kept, an apostrophe a
// character of a name, group names left out); rejected texts go to *badAddresses when given.
void cleanEmailAddresses(const ucstringlist &addresses, ucstringlist *goodAddresses,
                         ucstringlist *badAddresses);

// Cleans the address part of address-menu entries, keeping each entry's menu prefix.
void cleanQuickMenuRecipients(const ucstringlist &entries, ucstringlist *goodRecipients,
                              ucstringlist *badRecipients);

// Trims the text and completes a pair of enclosing characters.
ucstring checkEmailEnclosure(const ucstring &text, unichar open, unichar close);
