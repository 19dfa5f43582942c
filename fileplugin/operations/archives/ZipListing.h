// An archive's entry list as zipinfo gives it, one name a line, and the lines of such a list.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// Lists the archive's entries (zipinfo -1) into the listing, with a carriage return after each
// name, within the time limit its switches set. The status: the tool's exit status when it is
// not 0, else the runner's error (-4239 for a limit out of range), else 0.
int32_t listZipEntries(const char *switches, const std::string &archivePosixPath,
                       tbx::Text &listing);

// The listing's lines, cut at carriage returns, without the empty ones.
std::vector<std::u16string> listingLines(const tbx::Text &listing);

} // namespace varnel
