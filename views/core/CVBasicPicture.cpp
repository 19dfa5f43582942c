// The picture control: a recording played in place.
#include "views/core/CVBasicPicture.h"

#include "views/graphics/IGraphicsRecording.h"

// Holds one recording and plays it back whenever the control is drawn.
CVBasicPicture::CVBasicPicture() = default;
// Defined here because deleting the recording needs its complete type.
CVBasicPicture::~CVBasicPicture() = default;

void CVBasicPicture::InitWithPositionAndSize(const Zenth::CoordPoint &position,
                                             const Zenth::CoordPoint &size) {
  SetFrameFromPositionAndSize(position, size);
}

void CVBasicPicture::SetPicture(IGraphicsRecording *picture) {
  // Resetting to the pointer already held would delete the recording in use.
  if (picture != m_picture.get())
    m_picture.reset(picture);
}

void CVBasicPicture::DrawView(IGraphics *graphics, const Zenth::CoordRect &) {
  if (m_picture)
    m_picture->Playback(graphics, nullptr);
}
