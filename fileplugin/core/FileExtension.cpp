// The extension of a path or name.
#include "fileplugin/core/FileExtension.h"

namespace varnel {

void copyFileExtension(const tbx::Text &source, tbx::Text &destination) {
  destination.DeleteText(0, tbx::Text::npos);
  tbx::TextUniquePtr dot;
  dot->Assign(".", tbx::kEncodingUTF8);
  const uint32_t position = source.FindPrev(*dot, tbx::Text::npos);
  if (position == tbx::Text::npos)
    return;
  destination.SetText(source, position + 1, tbx::Text::npos);
}

} // namespace varnel
