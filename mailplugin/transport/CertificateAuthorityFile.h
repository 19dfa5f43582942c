// The certificate-authority file that libcurl checks servers against: a copy of the bundle's
// resource in the preferences folder, brought up to date at every start-up.
#pragma once

#include <string>

#include "mailplugin/text/ucstring.h"

class HLXFileRef;

// The resource's name in the bundle, and the copy's name in the folder.
extern const char *const kCertificateAuthorityFileName;

// Writes the copy into the folder unless it is there already, as it would be written; answers an
// error text, empty on success, and then stores the copy's full POSIX path (UTF-8) in *path when
// path is not null.
ucstring exportCURLCAFile(const HLXFileRef &folder, std::string *path);

// Installs exportCURLCAFile as the core's certificate-authority service; call once before init.
void installTransportServices();
