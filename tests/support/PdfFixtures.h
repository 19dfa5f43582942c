// Small PDF documents written byte by byte for tests: pages with a media box, an optional crop box
// and a content stream, with an exact cross-reference table.
#pragma once

#include <string>
#include <vector>

namespace tbx_test {

struct PageSpec {
  // "x0 y0 x1 y1", in points.
  std::string mediaBox;
  std::string cropBox; // empty: none
  std::string content;
};

// A PDF document of the pages, in order.
std::string pdfOf(const std::vector<PageSpec> &pages);

} // namespace tbx_test
