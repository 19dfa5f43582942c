// What the SDK's objects hold inside the library, and the casts between them and the tbx types.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tbx_sdk {

struct ColorValue {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const ColorValue &) const = default;
};

struct StyleValue {
  bool fontEnabled = false;
  bool faceEnabled = false;
  bool sizeEnabled = false;
  bool colorEnabled = false;
  uint16_t font = 0;
  uint16_t face = 0;
  uint16_t size = 0;
  ColorValue color;

  // Equal when the same properties are enabled with the same values; disabled values differ
  // freely.
  bool sameAs(const StyleValue &other) const;
};

struct ColorObject {
  ColorValue value;
};

struct CharacterStyleObject {
  StyleValue value;
  ColorObject colorView; // what GetColor hands out
};

// Address space reserved for a block that may grow large: it costs no memory until it is put to
// use, and the block then grows where it is, in huge pages where the system has them.
void *reserveAddressSpace(size_t bytes);
// Puts the reserved bytes [usedBytes, bytes) of the block to use; false without memory.
bool useAddressSpace(void *block, size_t usedBytes, size_t bytes);
void releaseAddressSpace(void *block, size_t reservedBytes);

// Elements in one block that grows without being copied: what is added in pieces is never
// copied, and the room a growth leaves unused is never touched. A small block is malloc's and
// grows by realloc; a block that grows large moves once into address space reserved for the
// largest a text can be, and grows there in place, because a block that realloc moves (by
// remapping its pages) has every page it holds faulted in afresh where it is next read.
template <typename Element> class GrowingBuffer {
public:
  GrowingBuffer() = default;
  explicit GrowingBuffer(std::basic_string_view<Element> elements) {
    append(elements.data(), elements.size());
  }
  ~GrowingBuffer() { release(); }
  GrowingBuffer(GrowingBuffer &&other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        reservedBytes_(std::exchange(other.reservedBytes_, 0)) {}
  GrowingBuffer &operator=(GrowingBuffer &&other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(reservedBytes_, other.reservedBytes_);
    return *this;
  }
  GrowingBuffer(const GrowingBuffer &) = delete;
  GrowingBuffer &operator=(const GrowingBuffer &) = delete;

  // Each throws std::bad_alloc when the memory cannot be had.
  void append(const Element *elements, size_t count) {
    if (count == 0)
      return;
    std::memcpy(room(count), elements, count * sizeof(Element));
    size_ += count;
  }
  // Room for at least `count` elements after the last, which the caller writes and then adds with
  // commit(); room left unwritten costs no memory.
  Element *room(size_t count) {
    if (capacity_ - size_ < count)
      reallocate(std::max(size_ + count, capacity_ + capacity_ / 2));
    return data_ + size_;
  }
  void commit(size_t count) { size_ += count; }
  // Replaces every element by `count` others, which may lie in this buffer.
  void assign(const Element *elements, size_t count) {
    if (count > capacity_) {
      size_ = 0;
      room(count);
    }
    if (count != 0)
      std::memmove(data_, elements, count * sizeof(Element));
    size_ = count;
  }
  void clear() { size_ = 0; }
  size_t capacity() const { return capacity_; }
  bool inReservedSpace() const { return reservedBytes_ != 0; }
  // Replaces [position, position + count) by the elements, which must not lie in this buffer.
  void replace(size_t position, size_t count, std::basic_string_view<Element> elements) {
    const size_t tail = size_ - position - count;
    if (elements.size() > count)
      room(elements.size() - count);
    if (tail != 0)
      std::memmove(data_ + position + elements.size(), data_ + position + count,
                   tail * sizeof(Element));
    if (!elements.empty())
      std::memcpy(data_ + position, elements.data(), elements.size() * sizeof(Element));
    size_ = position + elements.size() + tail;
  }
  std::basic_string_view<Element> view() const { return {data_, size_}; }

private:
  // From this size on a block grows in reserved address space.
  static constexpr size_t kLargeBlockBytes = size_t{2} << 20;
  // The address space reserved: room for the largest text, 2^32 units.
  static constexpr size_t kReservedBytes = size_t{8} << 30;

  void reallocate(size_t capacity) {
    if (capacity > SIZE_MAX / 2 / sizeof(Element))
      throw std::bad_alloc();
    const size_t bytes = capacity * sizeof(Element);
    if (reservedBytes_ != 0 && bytes <= reservedBytes_) {
      if (!useAddressSpace(data_, capacity_ * sizeof(Element), bytes))
        throw std::bad_alloc();
      capacity_ = capacity;
      return;
    }
    if (bytes >= kLargeBlockBytes && moveIntoReservedSpace(capacity))
      return;
    if (reservedBytes_ != 0)
      throw std::bad_alloc();
    void *grown = std::realloc(data_, bytes);
    if (grown == nullptr)
      throw std::bad_alloc();
    data_ = static_cast<Element *>(grown);
    capacity_ = capacity;
  }
  // False when the address space or the memory cannot be had (nothing has changed then).
  bool moveIntoReservedSpace(size_t capacity) {
    const size_t bytes = capacity * sizeof(Element);
    const size_t reservedBytes = std::max(kReservedBytes, 2 * bytes);
    void *block = reserveAddressSpace(reservedBytes);
    if (block == nullptr)
      return false;
    if (!useAddressSpace(block, 0, bytes)) {
      releaseAddressSpace(block, reservedBytes);
      return false;
    }
    if (size_ != 0)
      std::memcpy(block, data_, size_ * sizeof(Element));
    release();
    data_ = static_cast<Element *>(block);
    capacity_ = capacity;
    reservedBytes_ = reservedBytes;
    return true;
  }
  void release() {
    if (reservedBytes_ != 0)
      releaseAddressSpace(data_, reservedBytes_);
    else
      std::free(data_);
  }

  Element *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t reservedBytes_ = 0; // 0 for a block of malloc's
};

using ByteBuffer = GrowingBuffer<char>;
// The units of a text: a text read or decoded in pieces grows without being copied.
using UnitBuffer = GrowingBuffer<char16_t>;

// UTF-16 units and, when any unit is styled, one style per unit. Copies share their units until
// one of them changes, so that a text handed between the host and a plug-in, or from one value to
// another, is not copied.
class TextObject {
public:
  std::u16string_view units() const { return units_ ? units_->view() : std::u16string_view(); }
  std::vector<StyleValue> styles; // empty, or as long as the units

  StyleValue styleAt(size_t position) const;
  void assignPlain(std::u16string_view newUnits);
  void assignPlain(UnitBuffer newUnits);
  // The bytes, each below 0x80, as units: what every ASCII-compatible encoding decodes them to.
  void assignAscii(std::string_view bytes);
  // Replaces [position, position + count) by a range of another text, styles included.
  void replace(size_t position, size_t count, const TextObject &source, size_t sourcePosition,
               size_t sourceCount);

private:
  // Whether a new text of that many units goes into the block the units are in now.
  bool keepsBlockFor(size_t count) const;

  std::shared_ptr<UnitBuffer> units_;
};

// A signed decimal number; `precision` is the number of digits kept after the point when the
// number becomes text.
struct FixPtObject {
  long double value = 0;
  int32_t precision = tbx::FixPt::kDefaultPrecision;
};

// A day number (1 is 1 January of year 1) and a time of day in microseconds.
struct DateTimeObject {
  int64_t days = 0;
  int64_t microseconds = 0;
  bool operator==(const DateTimeObject &) const = default;
};

struct QuadCharObject {
  uint8_t characters[4] = {0, 0, 0, 0};
  uint32_t macType() const;
  void setMacType(uint32_t type);
};

struct LocaleObject {
  int32_t kind = tbx::Locale::kCurrent;
};

// A typed stream of container data. Its bytes never change once it exists, so every copy of a
// container (into a value, a value's copy, the host's) shares them instead of copying them.
class Stream {
public:
  Stream() = default;
  Stream(uint32_t streamType, ByteBuffer streamBytes)
      : type(streamType), shared_(std::make_shared<const ByteBuffer>(std::move(streamBytes))) {}
  Stream(uint32_t streamType, std::string_view streamBytes)
      : Stream(streamType, ByteBuffer(streamBytes)) {}

  uint32_t type = 0;
  std::string_view bytes() const { return shared_ ? shared_->view() : std::string_view(); }
  bool operator==(const Stream &other) const {
    return type == other.type && bytes() == other.bytes();
  }

private:
  std::shared_ptr<const ByteBuffer> shared_;
};

// A stream or a file being added in pieces.
struct PendingAddition {
  bool wholeFile = false;  // Constructor4: makes the file's streams at AddFinish
  uint32_t type = 0;       // AddBegin: the stream's type
  std::u16string fileName; // Constructor4: the file's name
  ByteBuffer bytes;
};

struct BinaryDataObject {
  std::vector<Stream> streams;
  std::map<uint64_t, PendingAddition> pending;
};

struct DataObject {
  int32_t nativeType = tbx::Data::kTypeInvalid;
  bool empty = true; // for numbers, dates, times and timestamps
  TextObject text;
  FixPtObject number;
  DateTimeObject dateTime;
  BinaryDataObject container;
  std::u16string referenceLines; // a container that refers to a file
  LocaleObject locale;

  // What the typed readers hand out; rebuilt on every read.
  mutable TextObject textView;
  mutable FixPtObject numberView;
  mutable DateTimeObject dateView;
  mutable DateTimeObject timeView;
  mutable DateTimeObject timeStampView;
  mutable BinaryDataObject containerView;

  DataObject() = default;
  DataObject(const DataObject &other) { assign(other); }
  DataObject &operator=(const DataObject &other) {
    assign(other);
    return *this;
  }
  void assign(const DataObject &other);
  void clear(int32_t type);
};

struct DataVectObject {
  std::vector<std::unique_ptr<DataObject>> values;
};

struct RowVectObject {
  std::vector<std::unique_ptr<DataVectObject>> rows;
};

struct ExprEnvObject {
  uint64_t sessionId = 0;
  uint64_t fileId = 0;
  void *context = nullptr;
};

// The tbx classes are opaque: a pointer to one is a pointer to its object here.
template <typename Object, typename Public> inline Object *object(Public *handle) {
  return reinterpret_cast<Object *>(handle);
}
template <typename Object, typename Public> inline const Object *object(const Public *handle) {
  return reinterpret_cast<const Object *>(handle);
}

inline TextObject &the(tbx::Text *h) {
  return *object<TextObject>(h);
}
inline const TextObject &the(const tbx::Text *h) {
  return *object<TextObject>(h);
}
inline ColorObject &the(tbx::Color *h) {
  return *object<ColorObject>(h);
}
inline const ColorObject &the(const tbx::Color *h) {
  return *object<ColorObject>(h);
}
inline CharacterStyleObject &the(tbx::CharacterStyle *h) {
  return *object<CharacterStyleObject>(h);
}
inline const CharacterStyleObject &the(const tbx::CharacterStyle *h) {
  return *object<CharacterStyleObject>(h);
}
inline FixPtObject &the(tbx::FixPt *h) {
  return *object<FixPtObject>(h);
}
inline const FixPtObject &the(const tbx::FixPt *h) {
  return *object<FixPtObject>(h);
}
inline DateTimeObject &the(tbx::DateTime *h) {
  return *object<DateTimeObject>(h);
}
inline const DateTimeObject &the(const tbx::DateTime *h) {
  return *object<DateTimeObject>(h);
}
inline QuadCharObject &the(tbx::QuadChar *h) {
  return *object<QuadCharObject>(h);
}
inline const QuadCharObject &the(const tbx::QuadChar *h) {
  return *object<QuadCharObject>(h);
}
inline LocaleObject &the(tbx::Locale *h) {
  return *object<LocaleObject>(h);
}
inline const LocaleObject &the(const tbx::Locale *h) {
  return *object<LocaleObject>(h);
}
inline BinaryDataObject &the(tbx::BinaryData *h) {
  return *object<BinaryDataObject>(h);
}
inline const BinaryDataObject &the(const tbx::BinaryData *h) {
  return *object<BinaryDataObject>(h);
}
inline DataObject &the(tbx::Data *h) {
  return *object<DataObject>(h);
}
inline const DataObject &the(const tbx::Data *h) {
  return *object<DataObject>(h);
}
inline DataVectObject &the(tbx::DataVect *h) {
  return *object<DataVectObject>(h);
}
inline const DataVectObject &the(const tbx::DataVect *h) {
  return *object<DataVectObject>(h);
}
inline RowVectObject &the(tbx::RowVect *h) {
  return *object<RowVectObject>(h);
}
inline const RowVectObject &the(const tbx::RowVect *h) {
  return *object<RowVectObject>(h);
}
inline ExprEnvObject &the(tbx::ExprEnv *h) {
  return *object<ExprEnvObject>(h);
}
inline const ExprEnvObject &the(const tbx::ExprEnv *h) {
  return *object<ExprEnvObject>(h);
}

template <typename Public, typename Object> inline Public *handle(Object *object) {
  return reinterpret_cast<Public *>(object);
}
template <typename Public, typename Object> inline const Public *handle(const Object *object) {
  return reinterpret_cast<const Public *>(object);
}

} // namespace tbx_sdk
