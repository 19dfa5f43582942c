// Typed values turned into Tabrix values of the matching native type.
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class Data;
}

// Sets `data` from the variable; arrays become containers when `arraysAsContainers` is set, else
// their text form. Answers an error text, empty on success ("Invalid Variable Type." for none
// and pointer values, which leave `data` as it was).
ucstring sqlHLXVariableToData(const HLXVariable &variable, tbx::Data &data,
                              bool arraysAsContainers);
