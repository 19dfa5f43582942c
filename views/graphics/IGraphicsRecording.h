// Drawing kept for later: a recorder hands out a graphics that keeps the calls made on it, and the
// finished recording replays them onto any graphics, any number of times. The host makes them;
// the picture control plays them.
#pragma once

#include "host/support/CoordRect.h"

class IGraphics;

class IGraphicsRecording {
public:
  virtual ~IGraphicsRecording() = default;
  // Replays the drawing onto the target. A recording made with bounds and given a destination is
  // mapped so that its bounds fill the destination; otherwise the destination is ignored.
  // Nothing is pushed or popped around the replay.
  virtual void Playback(IGraphics *target, const Zenth::CoordRect *destination) = 0;
};

class IGraphicsRecorder {
public:
  virtual ~IGraphicsRecorder() = default;
  // Starts a new recording (deleting one still in progress) and answers the graphics to draw
  // into; the recorder keeps it until StopRecording.
  virtual IGraphics *StartRecording(const Zenth::CoordRect *bounds) = 0;
  // The recording in progress, now the caller's; null when none is.
  virtual IGraphicsRecording *StopRecording() = 0;
  virtual bool IsCurrentlyRecording() const = 0;
};

// A new recorder whose recordings take text metrics, images and device measures from the
// reference graphics (not owned). The caller owns the recorder.
IGraphicsRecorder *CreateGenericGraphicsRecorder(IGraphics *reference);
