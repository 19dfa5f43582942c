// Merge fields: "<<Field>>" placeholders (or their HTML-escaped form) in a message's texts,
// replaced at send time by values of the current record that the host calculates.
#pragma once

#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
}

// The line with every merge field replaced; the input is not changed.
ucstring mergeLine(const ucstring &line, const tbx::ExprEnv &environment);
// Merges the lines that hold a field, in place; a null or blank list does nothing.
void mergeText(ucstringlist *lines, const tbx::ExprEnv &environment);
// Sorts container field names into those holding data now (*goodContainers) and the others
// (*badContainers, when given, with the reason).
void cleanContainers(const ucstringlist &names, const tbx::ExprEnv &environment,
                     ucstringlist *goodContainers, ucstringlist *badContainers);

// The calculation a field text (trimmed, not empty) stands for on a layout of the table.
ucstring mergeFieldCalculation(const ucstring &fieldText, const ucstring &layoutTable);
// The current layout's table, read from the host; answers an error text, empty on success.
ucstring currentLayoutTable(const tbx::ExprEnv &environment, ucstring *table);
// GetField of a field named by a name that may be bare (then the layout's table is put in front),
// the name passed as an escaped text literal.
ucstring getFieldCalculation(const ucstring &name, const ucstring &layoutTable);

// A text as a host text literal, quotes included: "\", DQ and "¶" escaped, so that the host reads
// exactly the text and nothing after it.
ucstring hostTextLiteral(const ucstring &text);
