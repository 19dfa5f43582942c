// Script-step parameter definitions as XML elements.
#include "mailplugin/core/StepDefinitionXML.h"

#include <string_view>

namespace step_xml {

namespace {

// Room for an element, so that appending its pieces never moves it.
constexpr size_t kElementRoom = 160;
// The text around one choice takes 21 characters, which leaves 27 for its id and name; a longer
// name such as the Windows-1250 one draws on the rest of the reserved room.
constexpr size_t kChoiceRoom = 48;

// The opening of an element with an ID: `<Parameter ID="id" Label="label" Type="type"`.
std::string openElement(int id, const char *label, const char *type, size_t room) {
  std::string element;
  element.reserve(room);
  // Label and type go in unescaped, so a label with a quote or an ampersand must arrive as ready
  // XML text.
  element.append("<Parameter ID=\"")
      .append(std::to_string(id))
      .append("\" Label=\"")
      .append(label)
      .append("\" Type=\"")
      .append(type)
      .append("\"");
  // The tag is still open; the caller adds its own attributes and closes it.
  return element;
}

} // namespace

std::string target(const char *dataType) {
  std::string element;
  element.reserve(kElementRoom);
  return element.append("<Parameter Label=\"Target\" Type=\"target\" DataType=\"")
      .append(dataType)
      .append("\" ShowInline=\"true\"/>");
}

// Without inlined the ShowInline attribute is left out altogether, not written as false.
std::string calc(int id, const char *label, const char *dataType, bool inlined) {
  return openElement(id, label, "calc", kElementRoom)
      .append(" DataType=\"")
      .append(dataType)
      .append("\"")
      .append(inlined ? " ShowInline=\"true\"/>" : " />");
}

std::string checkBox(int id, const char *label, bool inlined) {
  return openElement(id, label, "bool", kElementRoom)
      .append(" Default=\"kParam_Unchecked\"")
      .append(inlined ? " ShowInline=\"true\"/>" : " />");
}

// The default id is not checked against the choices, so the caller must pass one of their ids.
// Empty choices give a list element without values.
std::string list(int id, const char *label, int defaultId, bool inlined,
                 const std::vector<ListChoice> &choices) {
  std::string element = openElement(id, label, "list", kElementRoom + kChoiceRoom * choices.size());
  element.append(" Default=\"")
      .append(std::to_string(defaultId))
      .append("\"")
      .append(inlined ? " ShowInline=\"true\">" : " >");
  for (const ListChoice &choice : choices)
    element.append("<Value ID=\"")
        .append(std::to_string(choice.id))
        .append("\">")
        .append(choice.text)
        .append("</Value>");
  return element.append("</Parameter>");
}

// Expects complete elements already joined in order; an empty string gives just the wrapper.
std::string step(const std::string &parameters) {
  static constexpr std::string_view opening = "<PluginStep>", closing = "</PluginStep>";
  std::string definition;
  definition.reserve(opening.size() + parameters.size() + closing.size());
  return definition.append(opening).append(parameters).append(closing);
}

// Built on the first call and kept until the program ends, so the reference may be held. The order
// is not by id: 7, 4 and 6 follow 13. The header's kFileCharacterSetValues repeats the same ids
// and texts, so a change belongs in both.
const std::vector<ListChoice> &fileCharacterSetChoices() {
  static const std::vector<ListChoice> choices = {
      {1, "UCS-2"},
      {2, "UTF-8"},
      {3, "ISO-8859-1 (US-ASCII, Latin1)"},
      {5, "ISO-8859-2"},
      {8, "ISO-8859-3"},
      {9, "ISO-8859-4"},
      {10, "ISO-8859-5"},
      {11, "ISO-8859-6"},
      {12, "ISO-8859-9"},
      {13, "ISO-8859-15"},
      {7, "ISO-2022-JP (ShiftJIS)"},
      {4, "MacRoman"},
      {6, "MacCentEurope"},
      {14, "Windows-1250 (WinEasternEurope)"},
      {15, "Windows-1251 (WinCyrillic)"},
      {16, "Windows-1252 (WinASCII)"},
      {17, "Windows-1253 (WinGreek)"},
      {18, "Windows-1254 (WinTurkish)"},
      {19, "Windows-1255 (WinHebrew)"},
      {20, "Windows-1256 (WinArabic)"},
      {21, "Windows-1257 (WinBaltic)"},
      {22, "Big5 (ChineseTrad)"},
      {23, "GB2312 (ChineseSimp)"},
      {24, "KOI8-R (Cyrillic)"},
      {25, "KS-C-5601-1987 (Korean)"},
  };
  return choices;
}

} // namespace step_xml
