// The stream types of a host container: finding a type, choosing the stream to export and the
// extension an exported file gets, and the file reference the container names.
#pragma once

#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

// True when the container holds a stream of the type; a type shorter than four characters is
// padded with spaces ("PDF" finds "PDF ").
bool containerHasType(const tbx::BinaryData &container, const std::string &type);

// The four-character type to export: the requested one (padded), else on newer hosts the type
// the "MAIN" stream names when present, else the first document-like stream, else GIF, PNG or
// JPEG. Empty with an error text when none fits.
std::string containerExportType(const tbx::BinaryData &container, const std::string &requested,
                                bool readMainStream, ucstring *error);

// Adds the extension of the exported type to the name unless it already has an accepted one.
void containerAddExportExtension(const std::string &type, ucstring *name);

// The protocol, folder path and file name of the container's "FNAM" stream; the file name made
// fit for one item of a file reference. Outputs may be null. With quiet set a container without
// the stream is not an error.
ucstring getContainerFileInfo_BinaryData(const tbx::BinaryData &container, ucstring *protocol,
                                         ucstring *path, ucstring *fileName, bool quiet);
