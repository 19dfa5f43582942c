// What the SDK's objects hold inside the library, and the casts between them and the tbx types.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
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

// UTF-16 units and, when any unit is styled, one style per unit.
struct TextObject {
  std::u16string units;
  std::vector<StyleValue> styles; // empty, or as long as `units`

  StyleValue styleAt(size_t position) const;
  void assignPlain(std::u16string newUnits);
  // Replaces [position, position + count) by a range of another text, styles included.
  void replace(size_t position, size_t count, const TextObject &source, size_t sourcePosition,
               size_t sourceCount);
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
  Stream(uint32_t streamType, std::string streamBytes)
      : type(streamType), shared_(std::make_shared<const std::string>(std::move(streamBytes))) {}

  uint32_t type = 0;
  const std::string &bytes() const { return shared_ ? *shared_ : noBytes(); }
  bool operator==(const Stream &other) const {
    return type == other.type && bytes() == other.bytes();
  }

private:
  static const std::string &noBytes() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> shared_;
};

// A stream or a file being added in pieces.
struct PendingAddition {
  bool wholeFile = false;  // Constructor4: makes the file's streams at AddFinish
  uint32_t type = 0;       // AddBegin: the stream's type
  std::u16string fileName; // Constructor4: the file's name
  std::string bytes;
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
