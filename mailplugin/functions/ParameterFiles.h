// A host parameter of the attachment and inline-image members turned into the file entries their
// implementations read: referenced files, temporary copies of embedded data, existing paths.
#pragma once

#include <cstdint>

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/ucstring.h"

// Reads the host value at `position` as the host passed it (container data whole, not its text
// form) and adds its entries as the list variable `listName`. Copies written for embedded data
// are recorded in the session's temporary files, which owns them from then on. With `imageCheck`,
// data that is neither GIF nor PNG is written from its JPEG stream. Answers an error text, and
// then adds nothing.
ucstring addParameterFiles(FamilyCall &call, uint64_t position, bool imageCheck,
                           const char *listName);
