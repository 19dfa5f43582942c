// Where the plug-in runs: the operating system's version and the folder that holds the bundle.
#pragma once

#include <cstdint>
#include <string>

// The running system's version text, such as "Linux 6.1.0 (x86_64, 64-bit)"; the three numbers
// of its release go to the out-parameters that are given. Empty when the system cannot say.
std::string macOSVersion(uint16_t *major, uint16_t *minor, uint16_t *patch);

// The plug-in's bundle folder ("<folder>/Mailvane_Plus.tbplugin"); empty when this code is not
// running from inside a bundle.
std::string pluginBundlePath();

// The folder that contains the plug-in's bundle folder; empty when this code is not running
// from inside a bundle.
std::string pluginContainingFolder();
