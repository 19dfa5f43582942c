// Brackets one rendering: the view-system object's current rendering graphics is the one being
// drawn into, and the window's back end hears when rendering begins and ends.
#pragma once

class IGraphics;
class ITopLevelViewBackEnd;
class Pictor;

class ScopedRenderingUpdater {
public:
  // The view-system object is the back end's owner, or the default one without a back end.
  ScopedRenderingUpdater(ITopLevelViewBackEnd *backEnd, IGraphics *graphics);
  // Puts the earlier rendering graphics back, and ends the rendering when the back end began it.
  ~ScopedRenderingUpdater();
  ScopedRenderingUpdater(const ScopedRenderingUpdater &) = delete;
  ScopedRenderingUpdater &operator=(const ScopedRenderingUpdater &) = delete;

private:
  ITopLevelViewBackEnd *backEnd_;
  Pictor *pictor_;
  IGraphics *previousGraphics_;
  bool renderingBegun_ = false;
};
