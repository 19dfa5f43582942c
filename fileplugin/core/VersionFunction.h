// VnFile_Version: the plug-in's version texts and numbers, its install path and the host session
// id, and the settings switches (the in-memory debug log, the late registrations).
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <string>

namespace varnel {

// Both registrations of VnFile_Version (host ids 0 and 1).
int32_t versionImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                    tbx::Data &result);
// "-getversionnumber" gives the number; otherwise the version switches decide. True when handled.
bool getVersionNumberSwitch(const tbx::ExprEnv &environment, const tbx::Text &switches,
                            tbx::Data &result);
bool handleVersionSwitches(const tbx::ExprEnv &environment, const tbx::Text &switches,
                           tbx::Text &resultText);
bool applySettingsSwitches(const char *switches, tbx::Text &resultText);
// The plug-in bundle's location as the host writes paths ("file:/Macintosh HD/…"); empty when
// the bundle has no path.
void pluginInstallPath(CFBundleRef bundle, tbx::Text &path);
// The same from the bundle's POSIX and HFS-style paths (empty when the POSIX path is empty).
std::string hostInstallPath(const std::string &posixPath, const std::string &hfsPath);

} // namespace varnel
