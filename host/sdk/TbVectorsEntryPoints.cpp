// The Tb_ entry points of value vectors and row vectors.
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"
#include "host/sdk/ValueConversion.h"

using namespace tbx_sdk;

namespace {

// Chosen by the constness of the caller's pointer: the reading entry points get a const object,
// while Clear, PushBack and PopBack get one they can change.
const DataVectObject &vectorOf(const tbx::DataVect *vector) {
  return the(required(vector, "value vector"));
}
DataVectObject &vectorOf(tbx::DataVect *vector) {
  return the(required(vector, "value vector"));
}

// Every positional read, At and its typed variants alike, comes through here, so they share one
// range check and one failure text. With three values, positions 0 to 2 pass and 3 throws; an
// empty vector refuses every position.
const DataObject &dataAt(const tbx::DataVect *vector, uint32_t position) {
  const DataVectObject &values = vectorOf(vector);
  // The check has to come first because operator[] does none. The position is unsigned, so a
  // caller's -1 arrives as 4294967295 and fails here too.
  if (position >= values.values.size())
    throw EntryFailure("position " + std::to_string(position) +
                       " is past the end of a value vector of " +
                       std::to_string(values.values.size()) + " values");
  // Refers to the element the vector owns, not to a copy. Each value sits behind its own pointer,
  // so a later PushBack may move the pointers but leaves the value where it is.
  return *values.values[position];
}

} // namespace

tbx::DataVect *Tb_DataVect_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [] { return handle<tbx::DataVect>(new DataVectObject); });
}

// Values still in the vector are destroyed with it, which ends the pointers At gave out; values
// taken by PopBack are no longer its own and survive.
void Tb_DataVect_Delete(tbx::DataVect *vector, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<DataVectObject>(vector); });
}

uint32_t Tb_DataVect_Size(const tbx::DataVect *vector, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return static_cast<uint32_t>(vectorOf(vector).values.size()); });
}

bool Tb_DataVect_IsEmpty(const tbx::DataVect *vector, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return vectorOf(vector).values.empty(); });
}

void Tb_DataVect_Clear(tbx::DataVect *vector, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { vectorOf(vector).values.clear(); });
}

void Tb_DataVect_PushBack(tbx::DataVect *vector, const tbx::Data *value, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    DataVectObject &values = vectorOf(vector);
    // The vector keeps its own copy and the caller still owns the argument. The copy is complete
    // before the vector is touched, so a failure while copying leaves the contents as they were.
    auto copy = std::make_unique<DataObject>(the(required(value, "value")));
    values.values.push_back(std::move(copy));
  });
}

tbx::Data *Tb_DataVect_PopBack(tbx::DataVect *vector, tbx::ErrorRecord *error) {
  // The return type is spelled out because nullptr and the handle would otherwise deduce two
  // different types.
  return runEntryPoint(__func__, error, [&]() -> tbx::Data * {
    DataVectObject &values = vectorOf(vector);
    // An empty vector answers null here, where At throws.
    if (values.values.empty())
      return nullptr;
    // Ownership passes to the caller. The release must precede pop_back, which would otherwise
    // destroy the value along with its pointer.
    DataObject *last = values.values.back().release();
    values.values.pop_back();
    return handle<tbx::Data>(last);
  });
}

const tbx::Data *Tb_DataVect_At(const tbx::DataVect *vector, uint32_t position,
                                tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::Data>(&dataAt(vector, position)); });
}

const tbx::Text *Tb_DataVect_AtAsText(const tbx::DataVect *vector, uint32_t position,
                                      tbx::ErrorRecord *error) {
  // The address of the reader's result leaves the call, so readAsText must return a reference to
  // something that outlives it; the other typed readers below rely on the same rule.
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::Text>(&readAsText(dataAt(vector, position))); });
}

const tbx::FixPt *Tb_DataVect_AtAsNumber(const tbx::DataVect *vector, uint32_t position,
                                         tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::FixPt>(&readAsNumber(dataAt(vector, position))); });
}

const tbx::DateTime *Tb_DataVect_AtAsDate(const tbx::DataVect *vector, uint32_t position,
                                          tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return handle<tbx::DateTime>(&readAsDate(dataAt(vector, position)));
  });
}

const tbx::DateTime *Tb_DataVect_AtAsTime(const tbx::DataVect *vector, uint32_t position,
                                          tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return handle<tbx::DateTime>(&readAsTime(dataAt(vector, position)));
  });
}

const tbx::DateTime *Tb_DataVect_AtAsTimeStamp(const tbx::DataVect *vector, uint32_t position,
                                               tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return handle<tbx::DateTime>(&readAsTimeStamp(dataAt(vector, position)));
  });
}

bool Tb_DataVect_AtAsBoolean(const tbx::DataVect *vector, uint32_t position,
                             tbx::ErrorRecord *error) {
  // A value that yields no number counts as 0 and so reads as false; 5 or -1 reads as true.
  return runEntryPoint(__func__, error,
                       [&] { return valueAsNumber(dataAt(vector, position)).value_or(0) != 0; });
}

const tbx::BinaryData *Tb_DataVect_AtAsBinaryData(const tbx::DataVect *vector, uint32_t position,
                                                  tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return handle<tbx::BinaryData>(&readAsContainer(dataAt(vector, position)));
  });
}

tbx::RowVect *Tb_RowVect_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [] { return handle<tbx::RowVect>(new RowVectObject); });
}

void Tb_RowVect_Delete(tbx::RowVect *rows, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<RowVectObject>(rows); });
}

uint32_t Tb_RowVect_Size(const tbx::RowVect *rows, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<uint32_t>(the(required(rows, "row vector")).rows.size());
  });
}

bool Tb_RowVect_IsEmpty(const tbx::RowVect *rows, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return the(required(rows, "row vector")).rows.empty(); });
}

const tbx::DataVect *Tb_RowVect_At(const tbx::RowVect *rows, uint32_t position,
                                   tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const RowVectObject &table = the(required(rows, "row vector"));
    // Rows count from 0: with two rows, 0 and 1 pass and 2 throws.
    if (position >= table.rows.size())
      throw EntryFailure("row " + std::to_string(position) + " is past the end of " +
                         std::to_string(table.rows.size()) + " rows");
    // The table still owns this row, so the caller must not delete it, and Clear or Delete on the
    // table ends it.
    return handle<tbx::DataVect>(table.rows[position].get());
  });
}

void Tb_RowVect_PushBack(tbx::RowVect *rows, const tbx::DataVect *row, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    RowVectObject &table = the(required(rows, "row vector"));
    // The values have single owners, so the row is rebuilt by copying them one at a time. An empty
    // row is still added, as a row of no values.
    auto copy = std::make_unique<DataVectObject>();
    for (const auto &value : vectorOf(row).values)
      copy->values.push_back(std::make_unique<DataObject>(*value));
    // The row joins the table only once whole: if a copy throws, the partial row is freed and the
    // table is unchanged.
    table.rows.push_back(std::move(copy));
  });
}

void Tb_RowVect_Clear(tbx::RowVect *rows, tbx::ErrorRecord *error) {
  // Frees the rows and their values; vectors the caller passed to PushBack are untouched, since
  // only copies were stored.
  runVoidEntryPoint(__func__, error, [&] { the(required(rows, "row vector")).rows.clear(); });
}
