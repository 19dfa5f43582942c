// Value vectors (the parameters of a call, one row of a query result) and row vectors.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
// Declares the plain functions that work on vectors of values and vectors of rows, and wraps them
// in two classes for use from C++. The classes have no data: an object's address is itself the
// handle, and each member passes this to the matching Tb_ function. Apart from deletion, the
// members make these calls through detail::checked, which supplies the error record. A row is a
// DataVect, and a RowVect is a sequence of such rows.
class Data;
class DataVect;
class RowVect;
class Text;
class FixPt;
class DateTime;
class BinaryData;
} // namespace tbx

// Accessors by position fail (error record code 2) for a position past the end.
TBX_API tbx::DataVect *Tb_DataVect_Constructor1(tbx::ErrorRecord *error);
TBX_API void Tb_DataVect_Delete(tbx::DataVect *vector, tbx::ErrorRecord *error);
TBX_API uint32_t Tb_DataVect_Size(const tbx::DataVect *vector, tbx::ErrorRecord *error);
TBX_API bool Tb_DataVect_IsEmpty(const tbx::DataVect *vector, tbx::ErrorRecord *error);
TBX_API void Tb_DataVect_Clear(tbx::DataVect *vector, tbx::ErrorRecord *error);
// Appends a copy of the value.
TBX_API void Tb_DataVect_PushBack(tbx::DataVect *vector, const tbx::Data *value,
                                  tbx::ErrorRecord *error);
// Removes the last value and hands it to the caller, who deletes it; null when empty.
TBX_API tbx::Data *Tb_DataVect_PopBack(tbx::DataVect *vector, tbx::ErrorRecord *error);
// The result is const and, unlike that of Tb_DataVect_PopBack, not the caller's to delete.
TBX_API const tbx::Data *Tb_DataVect_At(const tbx::DataVect *vector, uint32_t position,
                                        tbx::ErrorRecord *error);
TBX_API const tbx::Text *Tb_DataVect_AtAsText(const tbx::DataVect *vector, uint32_t position,
                                              tbx::ErrorRecord *error);
TBX_API const tbx::FixPt *Tb_DataVect_AtAsNumber(const tbx::DataVect *vector, uint32_t position,
                                                 tbx::ErrorRecord *error);
// Date, time and timestamp share the type DateTime, so the type of the result does not tell which
// of the three was asked for; the choice of function does.
TBX_API const tbx::DateTime *Tb_DataVect_AtAsDate(const tbx::DataVect *vector, uint32_t position,
                                                  tbx::ErrorRecord *error);
TBX_API const tbx::DateTime *Tb_DataVect_AtAsTime(const tbx::DataVect *vector, uint32_t position,
                                                  tbx::ErrorRecord *error);
TBX_API const tbx::DateTime *Tb_DataVect_AtAsTimeStamp(const tbx::DataVect *vector,
                                                       uint32_t position, tbx::ErrorRecord *error);
TBX_API bool Tb_DataVect_AtAsBoolean(const tbx::DataVect *vector, uint32_t position,
                                     tbx::ErrorRecord *error);
TBX_API const tbx::BinaryData *
Tb_DataVect_AtAsBinaryData(const tbx::DataVect *vector, uint32_t position, tbx::ErrorRecord *error);

TBX_API tbx::RowVect *Tb_RowVect_Constructor1(tbx::ErrorRecord *error);
TBX_API void Tb_RowVect_Delete(tbx::RowVect *rows, tbx::ErrorRecord *error);
TBX_API uint32_t Tb_RowVect_Size(const tbx::RowVect *rows, tbx::ErrorRecord *error);
TBX_API bool Tb_RowVect_IsEmpty(const tbx::RowVect *rows, tbx::ErrorRecord *error);
// Answers the row as a const DataVect, so its values are then read with the Tb_DataVect_
// accessors.
TBX_API const tbx::DataVect *Tb_RowVect_At(const tbx::RowVect *rows, uint32_t position,
                                           tbx::ErrorRecord *error);
// Appends a copy of the row.
TBX_API void Tb_RowVect_PushBack(tbx::RowVect *rows, const tbx::DataVect *row,
                                 tbx::ErrorRecord *error);
TBX_API void Tb_RowVect_Clear(tbx::RowVect *rows, tbx::ErrorRecord *error);

namespace tbx {

// A typed face for a handle from Tb_DataVect_Constructor1. It must stay free of fields and virtual
// functions, because the memory behind this belongs to the host's own object.
class DataVect {
public:
  // Construction and copying are deleted since an object created by the caller's compiler would
  // have no host object behind it.
  DataVect() = delete;
  DataVect(const DataVect &) = delete;
  DataVect &operator=(const DataVect &) = delete;
  // Makes an ordinary delete expression release the vector through the entry point rather than
  // through the caller's own heap.
  static void operator delete(void *vector) {
    // A deallocation function is noexcept by default, and an exception leaving it would end the
    // program. That is why the record is passed directly and not through detail::checked.
    ErrorRecord ignored; // deleting never raises
    Tb_DataVect_Delete(static_cast<DataVect *>(vector), &ignored);
  }

  uint32_t Size() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DataVect_Size(this, &e); });
  }
  bool IsEmpty() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_DataVect_IsEmpty(this, &e); });
  }
  void Clear() {
    detail::checked([&](ErrorRecord &e) { Tb_DataVect_Clear(this, &e); });
  }
  // The caller keeps its own value and remains responsible for it, as the vector receives a copy.
  void PushBack(const Data &value) {
    detail::checked([&](ErrorRecord &e) { Tb_DataVect_PushBack(this, &value, &e); });
  }
  // Returns a pointer and not a reference, unlike At, because an empty vector gives null. The
  // caller must test it and delete what it gets.
  Data *PopBack() {
    return detail::checked([&](ErrorRecord &e) { return Tb_DataVect_PopBack(this, &e); });
  }
  // Valid positions run from 0 to Size() - 1. The result is dereferenced at once, which relies on
  // detail::checked not returning normally when the call has failed; the other accessors that
  // return references rely on it too.
  const Data &At(uint32_t position) const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_DataVect_At(this, position, &e); });
  }
  const Text &AtAsText(uint32_t position) const {
    return *detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsText(this, position, &e); });
  }
  const FixPt &AtAsNumber(uint32_t position) const {
    return *detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsNumber(this, position, &e); });
  }
  const DateTime &AtAsDate(uint32_t position) const {
    return *detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsDate(this, position, &e); });
  }
  const DateTime &AtAsTime(uint32_t position) const {
    return *detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsTime(this, position, &e); });
  }
  const DateTime &AtAsTimeStamp(uint32_t position) const {
    return *detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsTimeStamp(this, position, &e); });
  }
  // Returned by value, so there is no pointer to dereference as in the neighbouring accessors.
  bool AtAsBoolean(uint32_t position) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsBoolean(this, position, &e); });
  }
  const BinaryData &AtAsBinaryData(uint32_t position) const {
    return *detail::checked(
        [&](ErrorRecord &e) { return Tb_DataVect_AtAsBinaryData(this, position, &e); });
  }
};

// Follows the same scheme as DataVect: no fields, no construction or copying, and deletion through
// the host.
class RowVect {
public:
  RowVect() = delete;
  RowVect(const RowVect &) = delete;
  RowVect &operator=(const RowVect &) = delete;
  // Takes the place of the global operator delete for this class, so that rows allocated by the
  // host are also freed there.
  static void operator delete(void *rows) {
    ErrorRecord ignored; // deleting never raises
    Tb_RowVect_Delete(static_cast<RowVect *>(rows), &ignored);
  }

  uint32_t Size() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_RowVect_Size(this, &e); });
  }
  bool IsEmpty() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_RowVect_IsEmpty(this, &e); });
  }
  // The row is returned as const, so PushBack, PopBack and Clear cannot be called on it through
  // this reference.
  const DataVect &At(uint32_t position) const {
    return *detail::checked([&](ErrorRecord &e) { return Tb_RowVect_At(this, position, &e); });
  }
  // Later changes to the row passed in do not reach the stored one, so the same DataVect can be
  // cleared and filled again for the next row.
  void PushBack(const DataVect &row) {
    detail::checked([&](ErrorRecord &e) { Tb_RowVect_PushBack(this, &row, &e); });
  }
  void Clear() {
    detail::checked([&](ErrorRecord &e) { Tb_RowVect_Clear(this, &e); });
  }
};

} // namespace tbx
