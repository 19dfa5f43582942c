// Installing the drop zone over the host's window and taking it down.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <cstdint>

namespace vn7 {

// Lays a drop-zone view over the field bounds (or the whole host view) and stores it in the
// record: 0, -5600 without a host window or view, -108 when the view cannot be made.
int32_t installDropZone(varnel::DropCallback callback, varnel::DragHandlerInitRecord *record,
                        varnel::DropZoneBounds bounds);
// Makes the view stop accepting drops and gives up its creation reference; removes it from its
// superview while its host window and its own window exist. Always 0.
int32_t removeDropZone(void *dropZoneView);

} // namespace vn7
