// Line metrics from Python's Pango bindings.
#include "tests/support/PangoPeer.h"

#include "tests/support/PeerProcess.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace tbx_test {

namespace {

// Measures texts by sending them to a Python script and parsing the numbers it prints. The first
// input line carries the family and size, split at the last space so that a family name may
// contain spaces; each later line is one text in hexadecimal. The script answers five numbers per
// text, in pixels, and pangoLineMetrics reads them back in the same order. A logical top of -8
// with height 10 becomes ascent 8 and descent 2.
const char *kPeer = R"(
import sys, gi
gi.require_version('Pango', '1.0')
gi.require_version('PangoCairo', '1.0')
from gi.repository import Pango, PangoCairo
context = PangoCairo.FontMap.get_default().create_context()
context.set_round_glyph_positions(False)
family, size = sys.stdin.readline().rsplit(' ', 1)
font = Pango.FontDescription()
font.set_family(family)
font.set_absolute_size(float(size) * Pango.SCALE)
for line in sys.stdin:
    layout = Pango.Layout.new(context)
    layout.set_font_description(font)
    layout.set_text(bytes.fromhex(line.strip()).decode('utf-8'), -1)
    ink, logical = layout.get_line_readonly(0).get_extents()
    print(*(value / Pango.SCALE for value in
            (ink.x, ink.width, logical.width, -logical.y, logical.y + logical.height)))
)";

} // namespace

// Hexadecimal keeps a line break inside a text from splitting its input line. The unsigned loop
// variable keeps bytes above 0x7f at two digits, and the width is set again for each byte because
// a stream forgets it after one output.
std::string hexOf(const std::string &bytes) {
  std::ostringstream hex;
  for (unsigned char byte : bytes)
    hex << std::hex << std::setw(2) << std::setfill('0') << int(byte);
  return hex.str();
}

std::vector<PangoLineMetrics> pangoLineMetrics(const std::vector<std::string> &texts,
                                               const std::string &family, double size) {
  std::ostringstream input;
  input << family << ' ' << size << '\n';
  for (const std::string &text : texts)
    input << hexOf(text) << '\n';
  const PeerResult peer = runPython(kPeer, input.str());
  if (peer.exitCode != 0)
    throw std::runtime_error("Pango's Python bindings failed: " + peer.errors);
  std::istringstream answers(peer.output);
  // Sized from the texts, so too few answers throw instead of giving a shorter result.
  std::vector<PangoLineMetrics> result(texts.size());
  for (PangoLineMetrics &metrics : result)
    if (!(answers >> metrics.inkX >> metrics.inkWidth >> metrics.width >> metrics.ascent >>
          metrics.descent))
      throw std::runtime_error("Pango's Python bindings answered: " + peer.output);
  return result;
}

} // namespace tbx_test
