// The functions that ask about one file: whether it exists, its size and its timestamp. Each
// reads its named parameters, sets the result on success and answers the error text.
#pragma once

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// "File": the integer 1 for an existing file, 0 for anything else.
ucstring File_ExistsImp(const HLXVariableArray &parameters, HLXVariable *result);
// "File": the size in bytes; an integer on hosts above extension version 58, else its decimal
// text for the host to read as a number.
ucstring File_SizeImp(const HLXVariableArray &parameters, HLXVariable *result);
// "File", "CreationTimestamp": the modification date, or the creation date, as a timestamp.
ucstring File_TimestampImp(const HLXVariableArray &parameters, HLXVariable *result);
