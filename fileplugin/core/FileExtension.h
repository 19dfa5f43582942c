// The extension of a path or name: the characters after its last ".".
#pragma once

#include "host/sdk/TbWrapper.h"

namespace varnel {

// The destination is emptied and receives the characters after the last "." of the source, to
// its end; it stays empty when the source holds no ".".
void copyFileExtension(const tbx::Text &source, tbx::Text &destination);

} // namespace varnel
