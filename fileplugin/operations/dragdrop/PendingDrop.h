// The drop that waits for the host's next idle message, and the run of its target's script.
#pragma once

#include "fileplugin/operations/dragdrop/DropTargets.h"

namespace varnel {

// The target's script is to run with this text at the next idle message; a later drop before
// then replaces it.
void setPendingDrop(DropTargetRecord *target, const tbx::Text &dropText);
// Forgets a waiting drop (its targets are being removed).
void forgetPendingDrop();
// Runs the waiting drop's script through the host, once.
void runPendingDropScript();
// Deletes the promised file a drop left, only when the URL names a regular file directly inside
// the drop folder; anything else is left alone. 0, or the error of the deletion.
int32_t deletePromisedDropFile(CFStringRef fileUrl);

} // namespace varnel
