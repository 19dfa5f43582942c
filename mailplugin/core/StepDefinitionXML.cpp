// Script-step parameter definitions as XML elements.
#include "mailplugin/core/StepDefinitionXML.h"

namespace step_xml {

std::string target(const char *dataType) {
  return std::string("<Parameter Label=\"Target\" Type=\"target\" DataType=\"") + dataType +
         "\" ShowInline=\"true\"/>";
}

std::string calc(int id, const char *label, const char *dataType, bool inlined) {
  return "<Parameter ID=\"" + std::to_string(id) + "\" Label=\"" + label +
         "\" Type=\"calc\" DataType=\"" + dataType + "\"" +
         (inlined ? " ShowInline=\"true\"/>" : " />");
}

std::string checkBox(int id, const char *label, bool inlined) {
  return "<Parameter ID=\"" + std::to_string(id) + "\" Label=\"" + label +
         "\" Type=\"bool\" Default=\"kParam_Unchecked\"" +
         (inlined ? " ShowInline=\"true\"/>" : " />");
}

std::string list(int id, const char *label, int defaultId, bool inlined,
                 const std::vector<ListChoice> &choices) {
  std::string element = "<Parameter ID=\"" + std::to_string(id) + "\" Label=\"" + label +
                        "\" Type=\"list\" Default=\"" + std::to_string(defaultId) + "\"" +
                        (inlined ? " ShowInline=\"true\">" : " >");
  for (const ListChoice &choice : choices)
    element += "<Value ID=\"" + std::to_string(choice.id) + "\">" + choice.text + "</Value>";
  return element + "</Parameter>";
}

std::string step(const std::string &parameters) {
  return "<PluginStep>" + parameters + "</PluginStep>";
}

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
