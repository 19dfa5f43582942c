// Tabrix containers built from container description arrays: a file reference, one file's bytes,
// or typed streams.
#pragma once

#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class Data;
}

// Sets `data` to the container the description asks for; answers an error text, empty on
// success. On failure `data` keeps its value.
ucstring sqlContainerArrayToData(const HLXVariableArray &description, tbx::Data &data);
