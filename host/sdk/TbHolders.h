// Owning holders of SDK objects: each makes its object through the SDK and deletes it with it.
#pragma once

#include "host/sdk/TbBinaryData.h"
#include "host/sdk/TbData.h"
#include "host/sdk/TbDateTime.h"
#include "host/sdk/TbExprEnv.h"
#include "host/sdk/TbFixPt.h"
#include "host/sdk/TbQuadChar.h"
#include "host/sdk/TbText.h"
#include "host/sdk/TbVectors.h"

#include <utility>

namespace tbx {

// Ties the life of an SDK object to a C++ scope. The template owns one pointer and can move, swap
// out or give up that pointer, and its destructor deletes what is left. The derived holders add
// nothing but constructors, which call the matching Tb_ constructor through detail::checked and
// hand the new object to the base. Since the SDK classes delete their own constructors, plug-in
// code gets its objects this way and then passes the holder wherever a reference to the object is
// expected.
template <typename Object> class UniquePtr {
public:
  // Takes ownership: the pointer must not belong to another holder, or it would be deleted twice.
  explicit UniquePtr(Object *object) : object_(object) {}
  // For FixPt, QuadChar and Text this reaches the class's own operator delete and so the SDK's
  // delete function. A null pointer, as left by a move or release, is allowed.
  ~UniquePtr() { delete object_; }
  UniquePtr(const UniquePtr &) = delete;
  UniquePtr &operator=(const UniquePtr &) = delete;
  UniquePtr(UniquePtr &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // Empties other before dropping the old object. Moving a holder onto itself therefore keeps its
  // object: the pointer is taken out, null is deleted, and the pointer is back in place.
  UniquePtr &operator=(UniquePtr &&other) noexcept {
    reset(std::exchange(other.object_, nullptr));
    return *this;
  }

  Object *get() const { return object_; }
  // Needs a held object; after release or a move there is none to refer to.
  Object &operator*() const { return *object_; }
  Object *operator->() const { return object_; }
  // Lets a holder stand in for the object, so a FixPtUniquePtr can be passed straight to
  // FixPt::Add. The holder must not be empty.
  operator Object &() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the object to the caller, who deletes it with `delete`.
  Object *release() { return std::exchange(object_, nullptr); }
  // Stores the new pointer first and deletes the old one afterwards. The argument must not be the
  // pointer already held, which would leave the holder with a deleted object.
  void reset(Object *object = nullptr) { delete std::exchange(object_, object); }

private:
  Object *object_;
};

class TextUniquePtr : public UniquePtr<Text> {
public:
  TextUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_Text_Constructor1(&e); })) {}
};

class ColorUniquePtr : public UniquePtr<Color> {
public:
  // The defaults give black with alpha at its maximum of 255.
  ColorUniquePtr(uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0, uint8_t alpha = 255)
      : UniquePtr(detail::checked(
            [&](ErrorRecord &e) { return Tb_Color_Constructor1(red, green, blue, alpha, &e); })) {}
};

class CharacterStyleUniquePtr : public UniquePtr<CharacterStyle> {
public:
  CharacterStyleUniquePtr()
      : UniquePtr(
            detail::checked([](ErrorRecord &e) { return Tb_CharacterStyle_Constructor1(&e); })) {}
};

class FixPtUniquePtr : public UniquePtr<FixPt> {
public:
  // Explicit, so an integer does not silently become a new host number. FixPtUniquePtr(5) holds
  // the value 5 with precision 16.
  explicit FixPtUniquePtr(int32_t value = 0, int32_t precision = FixPt::kDefaultPrecision)
      : UniquePtr(detail::checked(
            [&](ErrorRecord &e) { return Tb_FixPt_Constructor1(value, precision, &e); })) {}
};

class DateTimeUniquePtr : public UniquePtr<DateTime> {
public:
  DateTimeUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_DateTime_Constructor1(&e); })) {}
};

class QuadCharUniquePtr : public UniquePtr<QuadChar> {
public:
  QuadCharUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_QuadChar_Constructor1(&e); })) {}
  QuadCharUniquePtr(char c0, char c1, char c2, char c3)
      : UniquePtr(detail::checked(
            [&](ErrorRecord &e) { return Tb_QuadChar_Constructor2(c0, c1, c2, c3, &e); })) {}
};

class LocaleUniquePtr : public UniquePtr<Locale> {
public:
  explicit LocaleUniquePtr(int32_t kind = Locale::kCurrent)
      : UniquePtr(
            detail::checked([&](ErrorRecord &e) { return Tb_Locale_Constructor1(kind, &e); })) {}
};

class BinaryDataUniquePtr : public UniquePtr<BinaryData> {
public:
  BinaryDataUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_BinaryData_Constructor1(&e); })) {}
  // To build from the object of another holder pass *holder; the holder itself would select the
  // deleted copy constructor.
  explicit BinaryDataUniquePtr(const BinaryData &source)
      : UniquePtr(detail::checked(
            [&](ErrorRecord &e) { return Tb_BinaryData_Constructor2(&source, &e); })) {}
  BinaryDataUniquePtr(const Text &fileName, uint32_t amount, const void *buffer)
      : UniquePtr(detail::checked([&](ErrorRecord &e) {
          return Tb_BinaryData_Constructor3(&fileName, amount, buffer, &e);
        })) {}
  // The context is taken by non-const reference and its address goes to the SDK, so the caller
  // must supply a uint64_t variable, not a literal.
  BinaryDataUniquePtr(const Text &fileName, uint64_t &context)
      : UniquePtr(detail::checked(
            [&](ErrorRecord &e) { return Tb_BinaryData_Constructor4(&fileName, &context, &e); })) {}
};

class DataUniquePtr : public UniquePtr<Data> {
public:
  DataUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_Data_Constructor1(&e); })) {}
};

class DataVectUniquePtr : public UniquePtr<DataVect> {
public:
  DataVectUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_DataVect_Constructor1(&e); })) {}
};

class RowVectUniquePtr : public UniquePtr<RowVect> {
public:
  RowVectUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_RowVect_Constructor1(&e); })) {}
};

class ExprEnvUniquePtr : public UniquePtr<ExprEnv> {
public:
  ExprEnvUniquePtr()
      : UniquePtr(detail::checked([](ErrorRecord &e) { return Tb_ExprEnv_Constructor1(&e); })) {}
};

} // namespace tbx
