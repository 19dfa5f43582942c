// A PDF file described in a few text lines read from its own syntax (header, linearization
// dictionary, trailer, cross-reference table, objects): "PDF Version: ", "Fast Web View: ", the
// entries of the document information dictionary and "Number of pages: ".
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string_view>

namespace varnel {

// Appends the lines, separated by CRs. 0 (a structure it cannot follow after some lines were
// written ends with the line "ParseError: could not parse further"); -50 without a record or for
// a file of 51 bytes or less; -208 for no "%PDF-" header in the first 1024 bytes or an
// information object that is not where the table says; -39 for a trailer window or
// cross-reference entry that reads empty; -207 for a number too long for its buffer; or the
// file's error.
int32_t readPdfInfo(FileSpecRecord *record, tbx::Text &text);

// A cross-reference section header: "xref", then the first object number and the count on the
// next line. -50 without "xref" at or after `start`.
int32_t parseXrefHeader(std::string_view bytes, std::size_t start, int64_t *firstObject,
                        int64_t *count, std::size_t *entryPosition);
// NUL, TAB, LF, FF, CR and space are white space; "%()/<>[]{}" are delimiters.
bool isPdfRegularChar(uint8_t byte);

} // namespace varnel
