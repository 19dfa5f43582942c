// Localised resource strings of the Strata framework, found by group and number.
#pragma once

#include "host/support/unistring.h"

#include <vector>

namespace Zenth {

class DBResource {
public:
  // The resource text of the group and number, or an empty string when there is none. Only the
  // built-in English resources (language 1) exist; any other language falls back to them.
  static unistring GetResourceString(int group, int number, int language);
  // Gives one resource the text a host's own resources hold in place of the built-in one (an
  // empty text too); a null text brings the built-in text back.
  static void SetResourceString(int group, int number, const char *text);

  // Replaces each "^0" ... "^9" in the text by the parameter of that index; markers without a
  // parameter stay as they are.
  static void SetParamText(unistring &text, const std::vector<unistring> &parameters);
};

// A key object that the framework builds at start-up.
class HBAbstractKey {
public:
  HBAbstractKey();
  bool IsInitialised() const { return initialised_; }

private:
  bool initialised_ = false;
};

extern const HBAbstractKey gAbstractKey;

} // namespace Zenth
