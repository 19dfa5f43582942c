// Conversions between ucstring (and lists of them) and the host's text objects.
#include "mailplugin/text/ucstringTBXText.h"

#include <memory>
#include <new>

#include "mailplugin/text/stringlist.h"

namespace {

// A read buffer of units that is kept while large enough and replaced when not.
class UnitBuffer {
public:
  // False when a buffer of that many units cannot be allocated.
  bool reserve(size_t count) {
    if (count <= capacity_)
      return true;
    units_.reset(new (std::nothrow) unichar[count]);
    capacity_ = units_ ? count : 0;
    return units_ != nullptr;
  }
  unichar *get() const { return units_.get(); }

private:
  std::unique_ptr<unichar[]> units_;
  size_t capacity_ = 0;
};

// Reads count units from start, a zero unit among them included: what reads the text refuses such
// a text or carries it whole, and never loses what follows the zero without a word.
ucstring readUnits(const tbx::Text &text, UnitBuffer &buffer, uint32_t start, uint32_t count) {
  if (count != 0)
    text.GetUnicode(buffer.get(), start, count);
  return ucstring(buffer.get(), count);
}

} // namespace

ucstring ucstringFromTBXText(const tbx::Text &text) {
  const uint32_t size = text.GetSize();
  if (size == 0)
    return ucstring();
  UnitBuffer buffer;
  if (!buffer.reserve(static_cast<size_t>(size) + 1))
    return ucstring();
  return readUnits(text, buffer, 0, size);
}

void ucstringlistFromTBXText(const tbx::Text &text, ucstringlist *list) {
  if (list == nullptr)
    return;
  list->clear();
  const uint32_t size = text.GetSize();
  tbx::TextUniquePtr carriageReturn;
  carriageReturn->Assign("\r", 0);
  UnitBuffer buffer;
  uint32_t start = 0;
  uint32_t found = text.Find(*carriageReturn, 0);
  while (found != tbx::Text::npos) {
    if (!buffer.reserve(static_cast<size_t>(found - start) + 1))
      break;
    list->push_back(readUnits(text, buffer, start, found - start));
    start = found + 1;
    if (start == size)
      break;
    found = text.Find(*carriageReturn, start);
  }
  if (start < size) {
    // Also the rest of the text from an item whose buffer could not be allocated.
    if (buffer.reserve(static_cast<size_t>(size - start) + 1))
      list->push_back(readUnits(text, buffer, start, size - start));
  } else {
    list->push_back(ucstring());
  }
}

void ucstringToTBXText(const ucstring &string, tbx::Text &text) {
  if (string.empty())
    return;
  text.AssignUnicodeWithLength(string.data(), static_cast<uint32_t>(string.size()));
}

void ucstringToTBXText(const ucstring &string, tbx::TextUniquePtr &text) {
  ucstringToTBXText(string, *text);
}

void ucstringlistToTBXText(const ucstringlist &list, tbx::Text &text) {
  ucstringToTBXText(stringlistJoinWithChar(list, 0x0D), text);
}

void ucstringlistToTBXText(const ucstringlist &list, tbx::TextUniquePtr &text) {
  ucstringlistToTBXText(list, *text);
}
