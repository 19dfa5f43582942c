// Files moved between the disk and the host's container values: a container written out into a
// folder, and a file read into a container (embedded, or as a reference text).
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// The container itself, then "Path", "SaveAs", "ReqType": writes the file the container holds
// into the folder and answers "Exported file to: " and the folder's path. Never replaces a file.
ucstring File_ExportImp(const tbx::Data &container, const HLXVariableArray &parameters,
                        HLXVariable *result);
// "File", "ByReference": the host result becomes the container (or the reference text) on
// success and is left alone on failure.
ucstring File_ImportImp(const HLXVariableArray &parameters, tbx::Data &result);
