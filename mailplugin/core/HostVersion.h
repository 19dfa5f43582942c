// The host version tests with which the plug-in chooses between older and newer Tabrix behaviour.
#pragma once

#include <cstdint>

#include "mailplugin/text/ucstring.h"

// The host API version kept at init is above 50, 52, 53, 54, 55, 56 and 58 respectively.
bool envIsTb_8_0_Plus();
bool envIsTb_12_0_Plus();
bool envIsTb_13_0_Plus();
bool envIsTb_14_0_Plus();
bool envIsTb_15_0_Plus();
bool envIsTb_16_0_Plus();
bool envIsTb_17_0_Plus();
// The host application's version is 8.5 or later.
bool envIsTb_8_5_Plus();

// Reads the major, minor and revision numbers from a host version text such as "Tabrix 12.0v3"
// or "Tabrix Studio 16.0.1" and answers them joined by ".". Out-parameters may be null.
ucstring tbVersionFromText(const ucstring &versionText, uint16_t *major, uint16_t *minor,
                           uint16_t *revision);
// The same for the version text kept at init.
ucstring tbVersion(uint16_t *major = nullptr, uint16_t *minor = nullptr,
                   uint16_t *revision = nullptr);
