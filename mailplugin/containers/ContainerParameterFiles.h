// Container parameters of the e-mail functions turned into files on disk that a message can
// attach or show inline.
#pragma once

#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

// Fills results with one entry per file: a referenced file's path, a temporary copy of an
// embedded file ("name=path" when the container's own name differs from the copy's), or the
// path lines of a text value. Copies go to "Mailvane Temp" in the per-user temporary folder and
// are listed in temporaryFiles when given. Answers an error text, empty on success.
ucstring getContainerFile(const tbx::Data &value, ucstringlist *results, bool inlineImage,
                          ucstringlist *temporaryFiles);
