// Container fields named in the attachment list, evaluated through the host and written to files.
#include "mailplugin/functions/ContainerAttachments.h"

#include "mailplugin/containers/ContainerParameterFiles.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/MergeFields.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Nine letters and the colon. It must equal the length of the literal matched in
// attachContainerFields, or the cut there takes off too much or too little.
constexpr size_t kContainerPrefixLength = 10; // "CONTAINER:"

void debugLine(const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput("SendWithDialog", 0, message);
}

// The first file the field's data is written to, or the error.
ucstring writeContainerField(const tbx::ExprEnv &environment, PluginVariables *session,
                             const ucstring &field, ucstring *path) {
  const ucstring calculation = getFieldCalculation(field, ucstring());
  debugLine(calculation);
  tbx::TextUniquePtr expression;
  tbx::DataUniquePtr value;
  expression->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(calculation.data()),
                                      static_cast<uint32_t>(calculation.size()));
  const tbx::errcode evaluated = environment.Evaluate(*expression, *value);
  if (evaluated != 0)
    return ucstringFromTbError(evaluated);
  ucstringlist files;
  // The session's tempFiles is handed over here, so session must not be null once an entry names a
  // container.
  const ucstring error = getContainerFile(*value, &files, false, &session->tempFiles);
  if (!error.empty())
    return error;
  if (files.empty())
    return "Container was empty."_uc;
  *path = files.front();
  return ucstring();
}

} // namespace

ucstring attachContainerFields(const tbx::ExprEnv &environment, PluginVariables *session,
                               SMTPEmail *message) {
  ucstringlist *entries = message->getMutableAttachments();
  if (entries == nullptr || stringlistIsBlank(*entries))
    return ucstring();
  ucstring layoutTable;
  // A failure is only logged, because an entry that names its own table, such as
  // CONTAINER:Orders::Photo, does not need the layout's table.
  const ucstring tableError = currentLayoutTable(environment, &layoutTable);
  if (!tableError.empty())
    debugLine("SendWithDialog: Could not get LayoutTableName: "_uc + tableError);
  // Edits go to a copy that reaches the message only after the whole loop succeeded, so an error
  // at the second field leaves the message's list as it was.
  ucstringlist replaced = *entries;
  for (ucstring &entry : replaced) {
    if (!stringStartsWith(entry, "CONTAINER:"_uc, true))
      continue;
    ucstring field = stringTrim(entry.substr(kContainerPrefixLength));
    // With the layout table Orders, "CONTAINER: Photo" is cut and trimmed to Photo and becomes
    // Orders::Photo. A field that already holds "::" is used as it stands.
    if (field.find("::"_uc) == ucstring::npos)
      field = layoutTable + "::"_uc + field;
    ucstring path;
    const ucstring error = writeContainerField(environment, session, field, &path);
    if (!error.empty())
      return "Could not attach container field '"_uc + field + "': "_uc + error;
    entry = path;
  }
  message->setAttachments(replaced);
  return ucstring();
}
