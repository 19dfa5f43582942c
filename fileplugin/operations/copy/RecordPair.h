// The source and destination records of a copy or move, freed on every way out.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

namespace varnel {

struct RecordPair {
  FileSpecRecord *source = nullptr;
  FileSpecRecord *destination = nullptr;
  ~RecordPair() {
    disposeFileSpec(&source);
    disposeFileSpec(&destination);
  }
};

} // namespace varnel
