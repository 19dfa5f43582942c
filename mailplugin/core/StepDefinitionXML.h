// The parameter definitions of script steps, built from their element forms, and the character
// sets the steps that read or write files offer.
#pragma once

#include <string>
#include <vector>

namespace step_xml {

struct ListChoice {
  int id;
  const char *text;
};

std::string target(const char *dataType);
std::string calc(int id, const char *label, const char *dataType, bool inlined);
std::string checkBox(int id, const char *label, bool inlined);
std::string list(int id, const char *label, int defaultId, bool inlined,
                 const std::vector<ListChoice> &choices);
std::string step(const std::string &parameters);

// The "Charater Set" choices of the file steps and of Add Body's file: each id is the character
// set's code plus 1, in the order the host lists them.
const std::vector<ListChoice> &fileCharacterSetChoices();

} // namespace step_xml
