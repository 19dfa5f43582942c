// Merge fields replaced by host calculations, and container fields sorted by content.
#include "mailplugin/mail/MergeFields.h"

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The host's Get function LayoutTableName.
constexpr int16_t kLayoutTableName = 1061;

// The markers around a field, plain and as HTML writes them; made on the first merge.
struct MergeMarkers {
  // The two forms differ in length, 2 characters against 8, so code that steps past a marker must
  // use the size of the form it found.
  ucstring plainOpener = "<<"_uc;
  ucstring plainCloser = ">>"_uc;
  ucstring escapedOpener = "&lt;&lt;"_uc;
  ucstring escapedCloser = "&gt;&gt;"_uc;
};

const MergeMarkers &markers() {
  static const MergeMarkers made;
  return made;
}

void debugLine(const char *source, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput(source, 0, message);
}

// The first plain marker, else the first escaped one (ignoring case); npos when neither.
size_t findMarker(const ucstring &text, const ucstring &plain, const ucstring &escaped,
                  bool *isEscaped) {
  // The escaped form is searched only when the text holds no plain marker at all. The caller needs
  // isEscaped to know how many characters to step over.
  size_t found = text.find(plain);
  *isEscaped = false;
  if (found == ucstring::npos) {
    found = stringFindNth(text, escaped, true, 0, 1);
    *isEscaped = found != ucstring::npos;
  }
  return found;
}

// Lets mergeText pass over lines without a field and so spare them mergeLine's host call for the
// layout table.
bool holdsOpener(const ucstring &line) {
  return line.find(markers().plainOpener) != ucstring::npos ||
         stringFindNth(line, markers().escapedOpener, true, 0, 1) != ucstring::npos;
}

// "$" or "$$", then letters, digits, "_" or ".", then optionally "[" digits "]".
bool isVariableReference(const ucstring &text) {
  // mergeFieldCalculation passes text that begins with $ on as it stands, without hostTextLiteral,
  // so mergeLine evaluates it only after this check. Operators, quotes, blanks and parentheses
  // fail, because the whole text must match: "$$name[12]" passes, "$" and "$a & $b" do not.
  size_t index = 0;
  while (index < text.size() && index < 2 && text[index] == u'$')
    ++index;
  const size_t nameStart = index;
  while (index < text.size() && ((text[index] >= u'a' && text[index] <= u'z') ||
                                 (text[index] >= u'A' && text[index] <= u'Z') ||
                                 (text[index] >= u'0' && text[index] <= u'9') ||
                                 text[index] == u'_' || text[index] == u'.'))
    ++index;
  if (index == nameStart)
    return false;
  if (index == text.size())
    return true;
  // At least one digit must stand between the brackets: for "$a[]" index is 2 and the size 4, so
  // index + 2 reaches the size and the text is refused.
  if (text[index] != u'[' || text.back() != u']' || index + 2 >= text.size())
    return false;
  for (size_t digit = index + 1; digit + 1 < text.size(); ++digit) {
    if (text[digit] < u'0' || text[digit] > u'9')
      return false;
  }
  return true;
}

ucstring getField(const ucstring &qualified) {
  return "GetField("_uc + hostTextLiteral(qualified) + ")"_uc;
}

// With the layout table "Contacts", "Name" becomes "Contacts::Name", while "Orders::Total" stays
// as it is.
ucstring qualified(const ucstring &name, const ucstring &layoutTable) {
  return name.find("::"_uc) != ucstring::npos ? name : layoutTable + "::"_uc + name;
}

} // namespace

ucstring currentLayoutTable(const tbx::ExprEnv &environment, ucstring *table) {
  return envGet(environment, kLayoutTableName, table, nullptr);
}

// Gives no meaning to the symbols mergeFieldCalculation knows: on table T, "$a" becomes
// GetField("T::$a") here and is not read as a variable.
ucstring getFieldCalculation(const ucstring &name, const ucstring &layoutTable) {
  return getField(qualified(name, layoutTable));
}

ucstring hostTextLiteral(const ucstring &text) {
  ucstring out = "\""_uc;
  // Without the backslash a quote inside the text would end the literal early and the host would
  // read the rest as calculation. The text a"b becomes "a\"b".
  for (const unichar unit : text) {
    if (unit == u'\\' || unit == u'"' || unit == u'\u00B6')
      out += u'\\';
    out += unit;
  }
  return out + "\""_uc;
}

ucstring mergeFieldCalculation(const ucstring &fieldText, const ucstring &layoutTable) {
  if (fieldText == "//"_uc)
    return "Get(CurrentDate)"_uc;
  // The symbols are compared before qualified sees the text, because "::" contains the table
  // separator and would otherwise pass for a complete field name.
  if (fieldText == "::"_uc)
    return "Get(CurrentTime)"_uc;
  if (fieldText == "||"_uc)
    return "Get(UserName)"_uc;
  if (fieldText == "@@"_uc)
    return "Get(RecordNumber)"_uc;
  // front() needs a text that is not empty; mergeLine has dropped empty fields before it calls.
  if (fieldText.front() == u'$')
    return fieldText;
  return getField(qualified(fieldText, layoutTable));
}

// Walks the line from left to right with position counting in the input, not in the output, so a
// merged value that itself contains "<<" is not merged again. In "Dear <<Name>>," the opener is at
// 5, the field text starts at 7, the closer lies 4 further on, and position becomes 7 + 4 + 2 =
// 13, where "," is left.
ucstring mergeLine(const ucstring &line, const tbx::ExprEnv &environment) {
  ucstring layoutTable;
  const ucstring tableError = envGet(environment, kLayoutTableName, &layoutTable, nullptr);
  // Bare field names cannot be completed without the table, so the line goes back with its markers
  // still in it.
  if (!tableError.empty()) {
    debugLine("mergeLine", "mergeLine: Couldn't get LayoutTableName: "_uc + tableError);
    return line;
  }
  ucstring output;
  size_t position = 0;
  while (position <= line.size()) {
    const ucstring remainder = line.substr(position);
    bool openerEscaped = false;
    const size_t opener =
        findMarker(remainder, markers().plainOpener, markers().escapedOpener, &openerEscaped);
    if (opener == ucstring::npos) {
      output += remainder;
      break;
    }
    output += remainder.substr(0, opener);
    const size_t afterOpener =
        opener + (openerEscaped ? markers().escapedOpener : markers().plainOpener).size();
    const ucstring rest = remainder.substr(afterOpener);
    bool closerEscaped = false;
    const size_t closer =
        findMarker(rest, markers().plainCloser, markers().escapedCloser, &closerEscaped);
    // An opener without a closer is ordinary text: it is written back and the search goes on
    // behind it, so "a << b" comes out unchanged. Moving position past it keeps the loop from
    // finding the same opener again.
    if (closer == ucstring::npos) {
      output += openerEscaped ? markers().escapedOpener : markers().plainOpener;
      position += afterOpener;
      continue;
    }
    // A field closed in the other form ends where its closer begins and resumes right after
    // that closer, cut by the closer's own length.
    const ucstring fieldText = stringTrim(rest.substr(0, closer));
    position += afterOpener + closer +
                (closerEscaped ? markers().escapedCloser : markers().plainCloser).size();
    if (fieldText.empty())
      continue;
    const ucstring calculation = mergeFieldCalculation(fieldText, layoutTable);
    ucstring value;
    ucstring error;
    // A malformed variable text gets its error here and never reaches envEvaluate.
    if (fieldText.front() == u'$' && !isVariableReference(fieldText))
      error = "A merge field that begins with $ must be a variable name."_uc;
    else
      error = envEvaluate(environment, calculation, &value, false, nullptr);
    // A failed field leaves its error in the text at the field's place, and the rest of the line
    // is still merged.
    if (!error.empty())
      output += "<<Error Evaluating \""_uc + calculation + "\": "_uc + error + ">>"_uc;
    else
      output += value;
  }
  return output;
}

void mergeText(ucstringlist *lines, const tbx::ExprEnv &environment) {
  if (lines == nullptr || stringlistIsBlank(*lines))
    return;
  for (ucstring &line : *lines) {
    if (holdsOpener(line))
      line = mergeLine(line, environment);
  }
}

void cleanContainers(const ucstringlist &names, const tbx::ExprEnv &environment,
                     ucstringlist *goodContainers, ucstringlist *badContainers) {
  if (stringlistIsBlank(names))
    return;
  if (goodContainers == nullptr) {
    debugLine("cleanContainers", "cleanContainers: goodContainers list is null."_uc);
    return;
  }
  // Both lists are emptied before the table is read, so a failure there leaves them empty and not
  // filled from an earlier call. A blank names list returns sooner and leaves them untouched.
  goodContainers->clear();
  if (badContainers != nullptr)
    badContainers->clear();
  ucstring layoutTable;
  const ucstring tableError = envGet(environment, kLayoutTableName, &layoutTable, nullptr);
  if (!tableError.empty()) {
    debugLine("cleanContainers", "cleanContainers: Couldn't get LayoutTableName: "_uc + tableError);
    return;
  }
  for (const ucstring &name : names) {
    if (name.empty())
      continue;
    const ucstring calculation = getField(qualified(name, layoutTable));
    tbx::TextUniquePtr expression;
    tbx::DataUniquePtr value;
    expression->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(calculation.data()),
                                        static_cast<uint32_t>(calculation.size()));
    if (environment.Evaluate(*expression, *value) != 0)
      continue;
    // The type is tested before the content, so an empty text field is reported as no container
    // and not as an empty one. Good entries keep the name as the caller gave it, without the table
    // put in front.
    if (value->GetNativeType() == tbx::Data::kTypeContainer) {
      if (!value->IsEmpty())
        goodContainers->push_back(name);
      else if (badContainers != nullptr)
        badContainers->push_back("Container was empty: "_uc + name);
    } else if (badContainers != nullptr) {
      badContainers->push_back("Field was not a container: "_uc + name);
    }
  }
}
