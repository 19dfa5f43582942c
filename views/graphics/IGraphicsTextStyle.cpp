// The plain text style.
#include "views/graphics/IGraphicsTextStyle.h"

// The members are initialised in the order they are declared, which is the order the other style
// is read in.
igBasicTextStyle::igBasicTextStyle(const IGraphicsTextStyle &other)
    : fontID_(other.GetFontID()), pointSize_(other.GetPointSize()), vertical_(other.IsVertical()),
      color_(other.GetColor()), selectedFace_(other.GetSelectedFace()) {}

IGraphicsTextStyle *igBasicTextStyle::Clone() const {
  return new igBasicTextStyle(*this);
}
