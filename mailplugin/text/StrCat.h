// StrCat: builds a ucstring or an 8-bit string from pieces with one measured allocation.
//
//   ucstring message = StrCat(u"Unknown character set: ") + name + u'.';
//   std::string line = StrCat("RCPT TO:<") + address + '>';
//
// Pieces are not copied: every string and nested expression must live until the expression is
// converted to its string type, which happens within the statement that builds it. Never keep a
// StrCat in a variable.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// Counts (and, when target is not null, writes) the UTF-16 units that the UTF-8 decoder makes of
// count bytes; used by the UTF-16 form of StrCat for 8-bit pieces.
size_t _ucstringDecodeUTF8(const char *bytes, size_t count, bool keepInvalidBytes, unichar *target);

enum StrCatDataType {
  StrCatDataTypeSeed = 0,   // no text; starts an expression
  StrCatDataTypeSingle = 1, // one unit (one byte in the 8-bit form)
  StrCatDataTypeString = 2, // a run of units: a count and a pointer
  StrCatDataTypeStrCat = 3, // a nested StrCat node
  StrCatDataTypeUTF8 = 4,   // UTF-16 form only: a run of UTF-8 bytes, decoded when written
};

template <class String> class StrCat;

// One piece of a StrCat node. It does not own what it points to.
template <class String> struct StrCatData {
  typedef typename String::value_type Unit;

  StrCatDataType _dataType = StrCatDataTypeSeed;
  Unit _single = 0;
  size_t _count = 0;
  const void *_pointer = nullptr;
  const StrCat<String> *_nested = nullptr;

  static StrCatData seed() { return StrCatData(); }
  static StrCatData single(Unit unit) {
    StrCatData data;
    data._dataType = StrCatDataTypeSingle;
    data._single = unit;
    return data;
  }
  static StrCatData run(const Unit *units, size_t count) {
    StrCatData data;
    data._dataType = StrCatDataTypeString;
    data._pointer = units;
    data._count = count;
    return data;
  }
  static StrCatData utf8(const char *bytes, size_t count) {
    StrCatData data;
    data._dataType = StrCatDataTypeUTF8;
    data._pointer = bytes;
    data._count = count;
    return data;
  }
  static StrCatData nested(const StrCat<String> &node) {
    StrCatData data;
    data._dataType = StrCatDataTypeStrCat;
    data._nested = &node;
    return data;
  }

  size_t length() const;
  Unit *write(Unit *position) const;
};

// Turns the piece types each form accepts into StrCatData records.
template <class String> struct StrCatPieces;

template <> struct StrCatPieces<ucstring> {
  typedef StrCatData<ucstring> Data;
  static Data make(const ucstring &text) { return Data::run(text.data(), text.size()); }
  static Data make(ucstring_view text) { return Data::run(text.data(), text.size()); }
  static Data make(const unichar *text) { return Data::run(text, uclen(text)); }
  static Data make(const char16_t *text) {
    const unichar *units = reinterpret_cast<const unichar *>(text);
    return Data::run(units, uclen(units));
  }
  static Data make(unichar unit) { return Data::single(unit); }
  static Data make(char16_t unit) { return Data::single(static_cast<unichar>(unit)); }
  static Data make(char byte) { return Data::single(static_cast<unsigned char>(byte)); }
  // 8-bit pieces in the UTF-16 form are UTF-8 and decoded as ucstringFromUTF8String does.
  static Data make(const char *text) { return Data::utf8(text, std::strlen(text)); }
  static Data make(const std::string &text) { return Data::utf8(text.data(), text.size()); }
  static Data make(std::string_view text) { return Data::utf8(text.data(), text.size()); }
};

template <> struct StrCatPieces<std::string> {
  typedef StrCatData<std::string> Data;
  static Data make(const std::string &text) { return Data::run(text.data(), text.size()); }
  static Data make(std::string_view text) { return Data::run(text.data(), text.size()); }
  static Data make(const char *text) { return Data::run(text, std::strlen(text)); }
  static Data make(char byte) { return Data::single(byte); }
};

template <class String> class StrCat {
public:
  typedef typename String::value_type Unit;

  // A seed: an expression without text yet.
  StrCat() = default;

  template <class Piece>
  requires(!std::is_same_v<std::remove_cvref_t<Piece>, StrCat>) StrCat(const Piece &piece)
      : _left(StrCatPieces<String>::make(piece)) {}

  StrCat(const StrCat &) = delete;
  StrCat &operator=(const StrCat &) = delete;

  template <class Piece>
  requires(!std::is_same_v<std::remove_cvref_t<Piece>, StrCat>) StrCat
  operator+(const Piece &piece) const {
    return StrCat(StrCatData<String>::nested(*this), StrCatPieces<String>::make(piece));
  }
  StrCat operator+(const StrCat &other) const {
    return StrCat(StrCatData<String>::nested(*this), StrCatData<String>::nested(other));
  }

  // The number of units (bytes) of the result.
  size_t length() const { return _left.length() + _right.length(); }

  // Writes the left piece, then the right one, from position; returns the next position.
  Unit *write(Unit *position) const { return _right.write(_left.write(position)); }

  String str() const {
    const size_t measured = length();
    String result(measured, static_cast<Unit>('?'));
    const size_t written = static_cast<size_t>(write(result.data()) - result.data());
    if (written != measured)
      throw std::length_error("StrCat wrote " + std::to_string(written) + " units of " +
                              std::to_string(measured) + " measured");
    return result;
  }

  operator String() const { return str(); }

private:
  StrCat(const StrCatData<String> &left, const StrCatData<String> &right)
      : _left(left), _right(right) {}

  StrCatData<String> _left;
  StrCatData<String> _right;
};

StrCat()->StrCat<ucstring>;
StrCat(const ucstring &)->StrCat<ucstring>;
StrCat(ucstring_view)->StrCat<ucstring>;
StrCat(const unichar *)->StrCat<ucstring>;
StrCat(const char16_t *)->StrCat<ucstring>;
StrCat(unichar)->StrCat<ucstring>;
StrCat(char16_t)->StrCat<ucstring>;
StrCat(const std::string &)->StrCat<std::string>;
StrCat(std::string_view)->StrCat<std::string>;
StrCat(const char *)->StrCat<std::string>;
StrCat(char)->StrCat<std::string>;

typedef StrCat<ucstring> UCStrCat;

template <class String> size_t StrCatData<String>::length() const {
  switch (_dataType) {
  case StrCatDataTypeSingle:
    return 1;
  case StrCatDataTypeString:
    return _count;
  case StrCatDataTypeStrCat:
    return _nested->length();
  case StrCatDataTypeUTF8:
    if constexpr (std::is_same_v<Unit, unichar>)
      return _ucstringDecodeUTF8(static_cast<const char *>(_pointer), _count, false, nullptr);
    else
      return _count;
  case StrCatDataTypeSeed:
    break;
  }
  return 0;
}

template <class String>
typename StrCatData<String>::Unit *StrCatData<String>::write(Unit *position) const {
  switch (_dataType) {
  case StrCatDataTypeSingle:
    *position = _single;
    return position + 1;
  case StrCatDataTypeString:
    if (_count != 0)
      std::memcpy(position, _pointer, _count * sizeof(Unit));
    return position + _count;
  case StrCatDataTypeStrCat:
    return _nested->write(position);
  case StrCatDataTypeUTF8:
    if constexpr (std::is_same_v<Unit, unichar>)
      return position +
             _ucstringDecodeUTF8(static_cast<const char *>(_pointer), _count, false, position);
    else
      return position;
  case StrCatDataTypeSeed:
    break;
  }
  return position;
}
