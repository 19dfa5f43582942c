// Host values: one value of a native type (text, number, date, time, timestamp, container,
// integer) with its locale, readable as any of the others.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
class Data;
class Text;
class FixPt;
class DateTime;
class BinaryData;
class Locale;
} // namespace tbx

// A new value is invalid (native type 0) and empty.
TBX_API tbx::Data *Tb_Data_Constructor1(tbx::ErrorRecord *error);
TBX_API void Tb_Data_Delete(tbx::Data *data, tbx::ErrorRecord *error);
TBX_API void Tb_Data_operatorAS(tbx::Data *data, const tbx::Data *source, tbx::ErrorRecord *error);
TBX_API bool Tb_Data_IsEmpty(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API bool Tb_Data_IsValid(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API int32_t Tb_Data_GetNativeType(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API const tbx::Locale *Tb_Data_GetLocale(const tbx::Data *data, tbx::ErrorRecord *error);
// The value read as another type, as the host converts it; owned by the value and valid until
// the value changes. A container reads as its file name, or, for a reference, as its lines of
// host-prefix paths separated by carriage returns.
TBX_API const tbx::Text *Tb_Data_GetAsText(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API const tbx::FixPt *Tb_Data_GetAsNumber(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API const tbx::DateTime *Tb_Data_GetAsDate(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API const tbx::DateTime *Tb_Data_GetAsTime(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API const tbx::DateTime *Tb_Data_GetAsTimeStamp(const tbx::Data *data, tbx::ErrorRecord *error);
TBX_API bool Tb_Data_GetAsBoolean(const tbx::Data *data, tbx::ErrorRecord *error);
// The container of a value of native type 6; an empty container for any other value.
TBX_API const tbx::BinaryData *Tb_Data_GetBinaryData(const tbx::Data *data,
                                                     tbx::ErrorRecord *error);
// Each setter stores the value and then converts it to `nativeType` as ConvertData does;
// it answers the conversion's error code.
TBX_API tbx::errcode Tb_Data_SetAsText(tbx::Data *data, const tbx::Text *text,
                                       const tbx::Locale *locale, int32_t nativeType,
                                       tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_Data_SetAsNumber(tbx::Data *data, const tbx::FixPt *number,
                                         int32_t nativeType, tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_Data_SetAsDate(tbx::Data *data, const tbx::DateTime *date,
                                       int32_t nativeType, tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_Data_SetAsTime(tbx::Data *data, const tbx::DateTime *time,
                                       int32_t nativeType, tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_Data_SetAsTimeStamp(tbx::Data *data, const tbx::DateTime *timeStamp,
                                            int32_t nativeType, tbx::ErrorRecord *error);
// Makes the value a container (native type 6) holding a copy; `forceContainer` is kept for the
// callers' sake and changes nothing here.
TBX_API void Tb_Data_SetBinaryData(tbx::Data *data, const tbx::BinaryData *container,
                                   bool forceContainer, tbx::ErrorRecord *error);
// Converts the value to another native type in place; answers 1218 ("Cannot evaluate the
// number") and leaves the value unchanged when it has no form of that type.
TBX_API tbx::errcode Tb_Data_ConvertData(tbx::Data *data, int32_t nativeType,
                                         tbx::ErrorRecord *error);
// Empties the value and gives it a native type (0: invalid).
TBX_API void Tb_Data_Clear(tbx::Data *data, int32_t nativeType, tbx::ErrorRecord *error);

namespace tbx {

class Data {
public:
  enum NativeType : int32_t {
    kTypeInvalid = 0,
    kTypeText = 1,
    kTypeNumber = 2,
    kTypeDate = 3,
    kTypeTime = 4,
    kTypeTimeStamp = 5,
    kTypeContainer = 6,
    kTypeInteger = 7,
  };

  Data() = delete;
  Data(const Data &) = delete;
  Data &operator=(const Data &source) {
    detail::checked([&](ErrorRecord &e) { Tb_Data_operatorAS(this, &source, &e); });
    return *this;
  }
  static void operator delete(void *data) {
    ErrorRecord ignored; // deleting never raises
    Tb_Data_Delete(static_cast<Data *>(data), &ignored);
  }

  bool IsEmpty() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Data_IsEmpty(this, &e); });
  }
  bool IsValid() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Data_IsValid(this, &e); });
  }
  int32_t GetNativeType() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Data_GetNativeType(this, &e); });
  }
  const Locale &GetLocale() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetLocale(this, &e); });
  }
  const Text &GetAsText() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetAsText(this, &e); });
  }
  const FixPt &GetAsNumber() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetAsNumber(this, &e); });
  }
  const DateTime &GetAsDate() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetAsDate(this, &e); });
  }
  const DateTime &GetAsTime() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetAsTime(this, &e); });
  }
  const DateTime &GetAsTimeStamp() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetAsTimeStamp(this, &e); });
  }
  bool GetAsBoolean() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_Data_GetAsBoolean(this, &e); });
  }
  const BinaryData &GetBinaryData() const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_Data_GetBinaryData(this, &e); });
  }
  errcode SetAsText(const Text &text, const Locale &locale, int32_t nativeType = kTypeText) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Data_SetAsText(this, &text, &locale, nativeType, &e); });
  }
  errcode SetAsNumber(const FixPt &number, int32_t nativeType = kTypeNumber) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Data_SetAsNumber(this, &number, nativeType, &e); });
  }
  errcode SetAsDate(const DateTime &date, int32_t nativeType = kTypeDate) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Data_SetAsDate(this, &date, nativeType, &e); });
  }
  errcode SetAsTime(const DateTime &time, int32_t nativeType = kTypeTime) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Data_SetAsTime(this, &time, nativeType, &e); });
  }
  errcode SetAsTimeStamp(const DateTime &timeStamp, int32_t nativeType = kTypeTimeStamp) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Data_SetAsTimeStamp(this, &timeStamp, nativeType, &e); });
  }
  void SetBinaryData(const BinaryData &container, bool forceContainer = true) {
    detail::checked(
        [&](ErrorRecord &e) { Tb_Data_SetBinaryData(this, &container, forceContainer, &e); });
  }
  errcode ConvertData(int32_t nativeType) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_Data_ConvertData(this, nativeType, &e); });
  }
  void Clear(int32_t nativeType = kTypeInvalid) {
    detail::checked([&](ErrorRecord &e) { Tb_Data_Clear(this, nativeType, &e); });
  }
};

} // namespace tbx
