// The behaviour the SDK's inner objects share: styled text ranges, four-character codes, values.
#include "host/sdk/SdkObjects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace tbx_sdk {

namespace {

// Reserved space is put to use in whole huge pages: the system then backs each with one huge page
// where it can, and fills a large block with a fault per 2 MiB instead of one per 4 KiB, a cost
// that shows once a text of a few megabytes is built. Room put to use but never written costs
// nothing.
constexpr size_t kHugePageBytes = size_t{2} << 20;

size_t wholeHugePages(size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

} // namespace

void *reserveAddressSpace(size_t bytes) {
  // Address space without access costs no memory and is not committed: the system commits it,
  // or refuses, as each part is put to use.
  void *block = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    return nullptr;
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

bool useAddressSpace(void *block, size_t usedBytes, size_t bytes) {
  const size_t from = wholeHugePages(usedBytes);
  const size_t to = wholeHugePages(bytes);
  return to <= from ||
         mprotect(static_cast<char *>(block) + from, to - from, PROT_READ | PROT_WRITE) == 0;
}

void releaseAddressSpace(void *block, size_t reservedBytes) {
  munmap(block, reservedBytes);
}

bool StyleValue::sameAs(const StyleValue &other) const {
  if (fontEnabled != other.fontEnabled || faceEnabled != other.faceEnabled ||
      sizeEnabled != other.sizeEnabled || colorEnabled != other.colorEnabled)
    return false;
  return (!fontEnabled || font == other.font) && (!faceEnabled || face == other.face) &&
         (!sizeEnabled || size == other.size) && (!colorEnabled || color == other.color);
}

StyleValue TextObject::styleAt(size_t position) const {
  return position < styles.size() ? styles[position] : StyleValue();
}

bool TextObject::keepsBlockFor(size_t count) const {
  // A text a plug-in fills again and again (one per kind of text while it registers its
  // functions) keeps its block when no other text shares it and the block is not far larger.
  constexpr size_t kAlwaysKeptUnits = 4096;
  return units_ && units_.use_count() == 1 && !units_->inReservedSpace() &&
         (units_->capacity() <= kAlwaysKeptUnits || units_->capacity() / 4 <= count);
}

void TextObject::assignPlain(std::u16string_view newUnits) {
  if (keepsBlockFor(newUnits.size())) {
    units_->assign(newUnits.data(), newUnits.size());
    styles.clear();
    return;
  }
  assignPlain(UnitBuffer(newUnits));
}

void TextObject::assignAscii(std::string_view bytes) {
  const auto widen = [&](UnitBuffer &buffer) {
    char16_t *out = buffer.room(bytes.size());
    std::copy(bytes.begin(), bytes.end(), out);
    buffer.commit(bytes.size());
  };
  if (keepsBlockFor(bytes.size())) {
    units_->clear();
    widen(*units_);
    styles.clear();
    return;
  }
  UnitBuffer units;
  widen(units);
  assignPlain(std::move(units));
}

void TextObject::assignPlain(UnitBuffer newUnits) {
  if (units_ && units_.use_count() == 1)
    *units_ = std::move(newUnits);
  else
    units_ = std::make_shared<UnitBuffer>(std::move(newUnits));
  styles.clear();
}

void TextObject::replace(size_t position, size_t count, const TextObject &source,
                         size_t sourcePosition, size_t sourceCount) {
  std::u16string_view insertedUnits = source.units().substr(sourcePosition, sourceCount);
  // Units of this very text are copied first: the change would move them.
  std::u16string copied;
  if (source.units_ == units_) {
    copied = insertedUnits;
    insertedUnits = copied;
  }
  std::vector<StyleValue> insertedStyles;
  bool styled = !styles.empty() || !source.styles.empty();
  if (styled) {
    for (size_t index = 0; index < insertedUnits.size(); ++index)
      insertedStyles.push_back(source.styleAt(sourcePosition + index));
    if (styles.empty())
      styles.assign(units().size(), StyleValue());
  }
  // Units another copy shares are copied before they change.
  if (!units_ || units_.use_count() > 1)
    units_ = std::make_shared<UnitBuffer>(units());
  units_->replace(position, count, insertedUnits);
  if (styled) {
    styles.erase(styles.begin() + static_cast<std::ptrdiff_t>(position),
                 styles.begin() + static_cast<std::ptrdiff_t>(position + count));
    styles.insert(styles.begin() + static_cast<std::ptrdiff_t>(position), insertedStyles.begin(),
                  insertedStyles.end());
  }
}

uint32_t QuadCharObject::macType() const {
  return (uint32_t(characters[0]) << 24) | (uint32_t(characters[1]) << 16) |
         (uint32_t(characters[2]) << 8) | uint32_t(characters[3]);
}

void QuadCharObject::setMacType(uint32_t type) {
  characters[0] = static_cast<uint8_t>(type >> 24);
  characters[1] = static_cast<uint8_t>(type >> 16);
  characters[2] = static_cast<uint8_t>(type >> 8);
  characters[3] = static_cast<uint8_t>(type);
}

void DataObject::assign(const DataObject &other) {
  if (this == &other)
    return;
  nativeType = other.nativeType;
  empty = other.empty;
  text = other.text;
  number = other.number;
  dateTime = other.dateTime;
  container.streams = other.container.streams;
  container.pending.clear();
  referenceLines = other.referenceLines;
  locale = other.locale;
}

void DataObject::clear(int32_t type) {
  nativeType = type;
  empty = true;
  text = TextObject();
  number = FixPtObject();
  dateTime = DateTimeObject();
  container = BinaryDataObject();
  referenceLines.clear();
}

} // namespace tbx_sdk
