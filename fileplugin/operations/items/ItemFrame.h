// What the item functions share: the record freed on every way out, the switches and path of
// parameters 0 and 1, and a status written in the locale of parameter 0.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <vector>

namespace varnel {

struct RecordHolder {
  FileSpecRecord *record = nullptr;
  RecordHolder() = default;
  RecordHolder(const RecordHolder &) = delete;
  RecordHolder &operator=(const RecordHolder &) = delete;
  ~RecordHolder() { disposeFileSpec(&record); }
};

// The switches (parameter 0, native encoding) and the path (parameter 1); the cursor stands after
// the path.
void readSwitchesAndPath(const tbx::DataVect &parameters, std::vector<char> &switches,
                         tbx::Text &path, uint32_t *cursor);
// "0" or "$$" and the code, in the locale of parameter 0.
void setStatusInLocaleOfFirst(int32_t status, const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
