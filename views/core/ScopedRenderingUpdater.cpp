// The bracket around one rendering of the view tree.
#include "views/core/ScopedRenderingUpdater.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/Pictor.h"

// Saves the current graphics before replacing it and restores it on destruction, so nested
// brackets unwind in order; EndRendering is called only after a BeginRendering that returned true,
// and the back end must outlive the bracket.
ScopedRenderingUpdater::ScopedRenderingUpdater(ITopLevelViewBackEnd *backEnd, IGraphics *graphics)
    : backEnd_(backEnd),
      pictor_(backEnd ? backEnd->GetOwningPictor() : Pictor::GetDefaultInstance()),
      previousGraphics_(pictor_->GetCurrentRenderingGraphics()) {
  if (backEnd_)
    renderingBegun_ = backEnd_->BeginRendering();
  pictor_->SetCurrentRenderingGraphics(graphics);
}

ScopedRenderingUpdater::~ScopedRenderingUpdater() {
  pictor_->SetCurrentRenderingGraphics(previousGraphics_);
  if (renderingBegun_)
    backEnd_->EndRendering();
}
