// The named character references of HTML 4.01 that the styled-text writer uses.
#pragma once

#include "mailplugin/text/ucstring.h"

#include <cstddef>

struct HTMLCharacterEntity {
  unichar unit;
  const char *name; // without "&" and ";"
};

// The HTML 4.01 entity set (Latin-1, symbols and Greek, special) without quot, amp, lt and gt,
// which the writer leaves to its own rules: 248 entries, ordered by unit.
extern const HTMLCharacterEntity htmlCharacterEntities[];
extern const size_t htmlCharacterEntityCount;

// The entity name of a unit, or null when it has none in the table.
const char *htmlCharacterEntityName(unichar unit);
