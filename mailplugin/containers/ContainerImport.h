// Files put into host container values: by reference, embedded through the host's builder, or
// stream by stream with the plug-in's own "MAIN", "SIZE" and "FNAM" streams on older hosts.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HLXStream.h"
#include "mailplugin/text/ucstring.h"

// The host generations that build container data differently.
enum class ContainerImportHost {
  beforeTabrix13, // the plug-in writes every stream itself
  tabrix13,       // the host builds the container from the whole file
  tabrix14Plus,   // the host builds it from pieces of at most 1 MiB
};
// The generation of the running host.
ContainerImportHost containerImportHost();

// Each answers an error text, empty on success; the value is set only on success.
ucstring importContainer(tbx::Data &value, const HLXFileRef &file, bool byReference);
ucstring importContainer(tbx::Data &value, HLXStream *stream, const ucstring &macFolderPath,
                         const ucstring &fileName,
                         ContainerImportHost host = containerImportHost());

// Writes or replaces the "FNAM" stream; empty texts are taken from the old stream. The old
// stream stays when the new one cannot be built.
ucstring setContainerFileInfo_BinaryData(tbx::BinaryData &container, const ucstring &protocol,
                                         const ucstring &path, const ucstring &fileName);

// A stream type as a file-name extension: " ", ":", "%", "/" and "\" become "_".
ucstring sanitizeFileExt(const ucstring &type);
