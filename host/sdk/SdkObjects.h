// What the SDK's objects hold inside the library, and the casts between them and the tbx types.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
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

// UTF-16 units and, when any unit is styled, one style per unit. Copies share their units until
// one of them changes, so that a text handed between the host and a plug-in, or from one value to
// another, is not copied.
class TextObject {
public:
  const std::u16string &units() const { return units_ ? *units_ : noUnits(); }
  std::vector<StyleValue> styles; // empty, or as long as the units

  StyleValue styleAt(size_t position) const;
  void assignPlain(std::u16string newUnits);
  // Replaces [position, position + count) by a range of another text, styles included.
  void replace(size_t position, size_t count, const TextObject &source, size_t sourcePosition,
               size_t sourceCount);

private:
  static const std::u16string &noUnits() {
    static const std::u16string none;
    return none;
  }
  std::shared_ptr<std::u16string> units_;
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

// Bytes in one block of malloc's memory that grows by realloc, which moves a large block by
// remapping its pages rather than copying them: a stream added in pieces is never copied, and
// the room a growth leaves unused is never touched.
class ByteBuffer {
public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string_view bytes) { append(bytes.data(), bytes.size()); }
  ~ByteBuffer() { std::free(data_); }
  ByteBuffer(ByteBuffer &&other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer &operator=(ByteBuffer &&other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;

  // Throws std::bad_alloc when the memory cannot be had.
  void append(const void *bytes, size_t count);
  std::string_view view() const { return {data_, size_}; }

private:
  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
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
