// The host texts of registrations, filled from the registration tables' UTF-8 literals through
// one buffer that every text of every row reuses, so that registering a row allocates nothing
// once the buffer and the host texts have grown to the longest text.
#pragma once

#include <initializer_list>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

// Appends the UTF-8 text (nothing for null) to the units, decoded as ucstringFromUTF8CStr does.
void appendUTF8Text(ucstring &units, const char *text);

class RegistrationText {
public:
  // Sets the host text to the pieces one after the other, each read as UTF-8.
  void assign(tbx::Text &text, std::initializer_list<const char *> pieces);
  // Sets the host text to the units, which are then free for the next text.
  static void assign(tbx::Text &text, const ucstring &units);
  // The buffer, for a text built in steps; assign(text, units()) hands it over.
  ucstring &units() { return units_; }

private:
  ucstring units_;
};
