// The sample printable's pages drawn by cairo alone, from their definition: the reference of
// printed renderings, and the peer of the printing benchmark. The label is left out.
#pragma once

typedef struct _cairo cairo_t;

namespace tbx_test {

// Draws page `page` of `pageCount` of a page `width` by `height` with its top left at cairo's
// origin: a rounded rectangle filling the page, by page mod 5 filled, filled and bordered,
// bordered, or filled with a linear or radial gradient to white and bordered.
void drawTestPrintablePage(cairo_t *cairo, unsigned long page, unsigned long pageCount,
                           double width, double height);

} // namespace tbx_test
