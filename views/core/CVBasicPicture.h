// A drawn control that shows a recorded picture, which it owns.
#pragma once

#include "views/core/CVBasic.h"

#include <memory>

class IGraphicsRecording;

class CVBasicPicture : public CVBasic {
public:
  CVBasicPicture();
  ~CVBasicPicture() override;

  virtual void InitWithPositionAndSize(const Zenth::CoordPoint &position,
                                       const Zenth::CoordPoint &size);
  // Takes the recording over, deleting the one shown before; the same recording again keeps it.
  void SetPicture(IGraphicsRecording *picture);
  IGraphicsRecording *GetPicture() const { return m_picture.get(); }

  // Plays the picture unclipped; nothing without one.
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  std::unique_ptr<IGraphicsRecording> m_picture;
};
