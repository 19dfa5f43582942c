// Mailvane_StyledTextToHTML: the field's characters and style runs from the host, the font names
// from its GetAsCSS form, and the styled-text converter's HTML.
#include "mailplugin/functions/Function_StyledTextToHTML.h"

#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/StyledText.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Turns a styled field into HTML by asking the host for the field twice: once for its value with
// the styles, once for its GetAsCSS form, from which only the font names are taken.
// styledTextToHTMLImp first completes the field name, since both evaluations need the same one,
// then gives text and names to a StyledText converter. The HTML goes straight into the host's
// result as the last step, so an error on the way returns its text and leaves that result
// untouched.
constexpr int16_t kGetLayoutTableName = 1061;
// From this major version on, GetAsCSS gives its spans on one line.
constexpr uint16_t kFirstHostWithCSSOnOneLine = 9;

// Words anywhere in the text choose the traits to leave out; separators do not matter.
StyledTextNodeTrait ignoredTraits(const ucstring &words) {
  const struct {
    const char *word;
    StyledTextNodeTrait trait;
  } kWords[] = {{"FONT", styledTextTraitFont},
                {"FACE", styledTextTraitFace},
                {"SIZE", styledTextTraitSize},
                {"COLOR", styledTextTraitColor}};
  StyledTextNodeTrait traits = styledTextTraitNone;
  for (const auto &row : kWords) {
    // A plain substring search for upper-case words, so the caller must pass normalized text.
    // "FONT, COLOR" sets the font and color traits; text with none of the words leaves nothing
    // out.
    if (words.find(ucstringFromUTF8CStr(row.word)) != ucstring::npos)
      traits = traits | row.trait;
  }
  return traits;
}

// The pieces of the CSS form, each ending with its closing tag (the last one with what follows).
ucstringlist piecesAfterClosingSpans(const ucstringlist &lines) {
  // The lines are joined first because the pieces are cut at closing tags, wherever the line
  // breaks fall.
  const ucstring text = stringlistJoinWithChar(lines, u' ');
  // Used for searching only, so that tags in either case are found. Positions found in it are
  // applied to the original text, so both must keep the same length.
  const ucstring upper = stringUpperCase(text);
  const ucstring closing = "</SPAN>"_uc;
  ucstringlist pieces;
  size_t start = 0;
  // For "<span>a</span><span>b</span>" the tag is found at 7 and then at 21, giving the pieces 0
  // to 14 and 14 to 28.
  for (size_t end = upper.find(closing); end != ucstring::npos; end = upper.find(closing, start)) {
    pieces.push_back(text.substr(start, end + closing.size() - start));
    start = end + closing.size();
  }
  // Added even when empty, so the list has one piece more than there are closing tags, and text
  // without such a tag comes back as a single piece.
  pieces.push_back(text.substr(start));
  return pieces;
}

// The font family a piece declares, trimmed and without one pair of single quotes; a piece
// without a declaration stays as it is.
ucstring fontFamilyOf(const ucstring &piece) {
  const ucstring declaration = "font-family:"_uc;
  const size_t found = stringFindNth(piece, declaration, true);
  if (found == ucstring::npos)
    return piece;
  const size_t start = found + declaration.size();
  const size_t end = piece.find(u';', start);
  // A declaration without a semicolon runs to the end of the piece. "font-family:
  // 'Arial';font-size: 12px" gives 'Arial' in quotes here and Arial after the next two steps.
  ucstring family = stringTrim(piece.substr(start, end == ucstring::npos ? end : end - start));
  if (!family.empty() && family.front() == u'\'')
    family.erase(0, 1);
  // Tested for emptiness again, because a value that was a single quote is empty by now.
  if (!family.empty() && family.back() == u'\'')
    family.pop_back();
  return family;
}

// Replaces the list by one entry for each piece of the field's CSS form, in the order of the
// pieces. When the evaluation fails the list is left as it was.
ucstring fontNamesOfField(const tbx::ExprEnv &environment, const ucstring &fieldName,
                          ucstringlist *fontNames) {
  ucstringlist lines;
  const ucstring error =
      envEvaluate(environment, "GetAsCSS("_uc + fieldName + ")"_uc, &lines, true, nullptr);
  if (!error.empty())
    return "GetAsCSS Evaluation failed: "_uc + error;
  uint16_t major = 0;
  tbVersion(&major);
  *fontNames = major >= kFirstHostWithCSSOnOneLine ? piecesAfterClosingSpans(lines) : lines;
  // Overwrites the pieces in place, so their number and order stay as the split left them.
  for (ucstring &piece : *fontNames)
    piece = fontFamilyOf(piece);
  return ucstring();
}

ucstring runStyledTextToHTML(FamilyCall &call) {
  return styledTextToHTMLImp(call.environment, call.hostResult, call.parameters);
}

// Shared by function and step, so both accept the same parameters in the same order.
constexpr std::initializer_list<const char *> kParameterNames = {
    "FieldName", "UseCSS", "EncodeAngledBrackets", "IgnoreTraits"};

const FamilyCallback &styledTextToHTMLFunction() {
  // With writesHostResult the implementation fills the host's result itself; that is why
  // runStyledTextToHTML passes call.hostResult and not call.result.
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "StyledTextToHTML",
                                       .sourceFile = __FILE__,
                                       .parameterNames = kParameterNames,
                                       .implementationName = "styledTextToHTMLImp",
                                       .implementation = runStyledTextToHTML,
                                       .writesHostResult = true};
  return callback;
}

const FamilyCallback &styledTextToHTMLScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Styled Text To HTML",
                                       .sourceFile = __FILE__,
                                       .parameterNames = kParameterNames,
                                       .implementationName = "styledTextToHTMLImp",
                                       .implementation = runStyledTextToHTML,
                                       .writesHostResult = true};
  return callback;
}

} // namespace

ucstring styledTextToHTMLImp(const tbx::ExprEnv &environment, tbx::Data &hostResult,
                             const HLXVariableArray &parameters) {
  ucstring fieldName = stringTrim(parameterText(parameters, "FieldName"));
  if (fieldName.empty())
    return ucstringFromUTF8CStr(
        "You must specify the Name of the Field that contains the Styled Text "
        "('FieldName' parameter).");
  // The script author names the field; evaluating that name is the job.
  if (fieldName.find("::"_uc) == ucstring::npos && fieldName.front() != u'$') {
    // A bare name is completed with the current layout's table: "Body" on the table "Letters"
    // becomes "Letters::Body". Names that contain "::" or start with "$" are used as given.
    // Reading the first character relies on the empty-name check above.
    ucstring table;
    const ucstring error = envGet(environment, kGetLayoutTableName, &table, nullptr);
    if (!error.empty())
      return "Could not get Layout Table Name: "_uc + error;
    fieldName = table + "::"_uc + fieldName;
  }
  const bool useCSS = parameterFlag(parameters, "UseCSS");
  const bool encodeAngledBrackets = parameterFlag(parameters, "EncodeAngledBrackets");
  const StyledTextNodeTrait ignored =
      ignoredTraits(stringNormalize(parameterText(parameters, "IgnoreTraits")));

  tbx::TextUniquePtr expression;
  ucstringToTBXText(fieldName, *expression);
  tbx::DataUniquePtr value;
  // Evaluated into host data rather than a ucstring, because the converter needs the text together
  // with its styles.
  const tbx::errcode code = environment.Evaluate(*expression, *value);
  if (code != 0)
    return "Field Name Evaluation Field, is \""_uc + fieldName +
           "\" a valid Field Name?  Error: "_uc + ucstringFromTbError(code);
  tbx::TextUniquePtr styled;
  styled->SetText(value->GetAsText());

  ucstringlist fontNames;
  const ucstring error = fontNamesOfField(environment, fieldName, &fontNames);
  if (!error.empty())
    return error;
  StyledText converter;
  // The converter needs both inputs before either output form is requested; UseCSS changes only
  // which form it writes.
  converter.assign(*styled, fontNames);
  ucstringlist lines;
  if (useCSS)
    converter.textAsCSS(&lines, ignored, encodeAngledBrackets);
  else
    converter.textAsHTML(&lines, ignored, encodeAngledBrackets);
  tbx::TextUniquePtr html;
  ucstringlistToTBXText(lines, html);
  tbx::LocaleUniquePtr locale(1);
  hostResult.SetAsText(*html, *locale);
  return ucstring();
}

tbx::errcode StyledTextToHTMLFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(styledTextToHTMLFunction(), environment, parameters, result);
}

tbx::errcode StyledTextToHTMLScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                const tbx::DataVect &parameters,
                                                tbx::Data &result) {
  return runFamilyCallback(styledTextToHTMLScriptStep(), environment, parameters, result);
}
