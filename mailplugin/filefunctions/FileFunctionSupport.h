// The conventions the file and folder functions share: named parameters, path texts turned into
// tested references, typed results and the debug trace of each call.
#pragma once

#include <cstdint>
#include <optional>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/ucstring.h"

// The source name the debug log shows for every file and folder function.
extern const char *const kFileFunctionSourceName;

// A fixed message of the functions as a text.
ucstring fileFunctionText(const char *message);

// A text parameter: the named value as text (lists joined by CR), empty when it is absent.
ucstring textParameter(const HLXVariableArray &parameters, const char *name);
// A boolean parameter: the named value as a boolean, false when it is absent.
bool booleanParameter(const HLXVariableArray &parameters, const char *name);
// An integer parameter: the named value as an integer, the default when it is absent.
int64_t integerParameter(const HLXVariableArray &parameters, const char *name,
                         int64_t defaultValue);
// The named value itself, or null when it is absent.
const HLXVariable *parameterNamed(const HLXVariableArray &parameters, const char *name);

// What a reference names, from its validity test.
enum class FileFunctionItem {
  invalid, // undefined, or neither the item nor its parent folder exists
  missing, // the parent folder exists, the item does not
  file,
  folder,
};
FileFunctionItem fileFunctionItem(const HLXFileRef &reference);

// The messages with which an operation on one existing item refuses what it cannot act on, in the
// order of the checks.
struct ExistingItemMessages {
  const char *invalid;   // the path is not valid
  const char *wrongKind; // a folder where a file is wanted, or the reverse
  const char *missing;   // nothing of the wanted kind is there
};
// Parses the path into the reference and answers the first refusal, or an empty text when it
// names an existing item of the wanted kind. A path that cannot be parsed counts as invalid.
ucstring parseExistingItem(const ucstring &path, HLXFileRef *reference, bool wantFolder,
                           const ExistingItemMessages &messages);

// The messages of an operation on one existing item that one path parameter names.
struct RequiredItemMessages {
  const char *required; // the parameter is absent or empty
  ExistingItemMessages item;
};
// Reads the named path parameter and parses it into the reference: answers the first refusal, or
// an empty text when it names an existing item of the wanted kind.
ucstring parseRequiredItem(const HLXVariableArray &parameters, const char *name,
                           const RequiredItemMessages &messages, bool wantFolder,
                           HLXFileRef *reference);

// The full POSIX path of the reference, its last item included.
ucstring fullPath(const HLXFileRef &reference);

// Results: the value is emptied (the name stays) and set with its type.
void setStringResult(HLXVariable *result, const ucstring &text);
void setIntegerResult(HLXVariable *result, int64_t value);
void setFloatStringResult(HLXVariable *result, const ucstring &decimalText);
void setTimestampResult(HLXVariable *result, const HLXDateTime &moment);

// The debug trace of one call: a scope named after the operation while debug mode is on, which
// closes with the call's result as text or its error text. Nothing is written with debug off.
class FileFunctionTrace {
public:
  FileFunctionTrace(uint32_t line, const char *operation);
  // Writes the error text, or the result as text when there is no error; answers the error text.
  const ucstring &finish(uint32_t line, const ucstring &error, const HLXVariable *result);
  // Writes one line into the scope.
  void output(uint32_t line, const ucstring &text);

private:
  std::optional<FunctionDebug> scope_;
};

// Runs the body of an implementation inside its trace and answers the body's error text.
template <class Body>
ucstring tracedImplementation(uint32_t line, const char *operation, const HLXVariable *result,
                              Body body) {
  FileFunctionTrace trace(line, operation);
  return trace.finish(line, body(), result);
}
