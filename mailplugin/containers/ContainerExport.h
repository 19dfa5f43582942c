// Where a host container value's file is or was, and writing the file a value holds into a
// folder.
#pragma once

#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/ucstring.h"

// The reference lines of a text ("imagemac:/…" and the like), the most preferred prefix first.
// Outputs may be null; answers an error text, empty on success.
ucstring getContainerFileInfo_Text(const tbx::Text &text, ucstring *protocol, ucstring *path,
                                   ucstring *fileName);
// The file reference of any value: the "FNAM" stream of container data, or the reference lines
// of a text or of a reference container. With quiet set a container without a reference or an
// empty one is not an error.
ucstring getContainerFileInfo(const tbx::Data &value, ucstring *protocol, ucstring *path,
                              ucstring *fileName, bool *byReference, bool quiet);
// What reading a value's file reference came to: a reference (or, quietly, none in a container),
// nothing that names a file, or a failure.
enum class ContainerFileInfoResult { found, noPath, failed };
// getContainerFileInfo with its outcome typed; `error` receives the text the outcome reports.
ContainerFileInfoResult readContainerFileInfo(const tbx::Data &value, ucstring *protocol,
                                              ucstring *path, ucstring *fileName, bool *byReference,
                                              bool quiet, ucstring *error);
// Writes the file the value holds (an embedded stream, a referenced file's copy, or the value's
// text) into the folder. The name may be null or empty; with uniqueName set an unused name is
// chosen and given back through it. requestedType names the stream to write (may be null).
ucstring exportContainer(const tbx::Data &value, const HLXFileRef &folder, ucstring *fileName,
                         bool uniqueName, const std::string *requestedType);
