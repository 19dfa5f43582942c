// One node of the styled-text tree.
#include "mailplugin/text/StyledTextNode.h"

#include "host/sdk/TbWrapper.h"

// Puts a node into its empty state or fills it from a host character style. The number fields have
// no initialisers, so the constructor relies on clear to set them, and assign clears first so that
// no earlier value survives.
StyledTextNode::StyledTextNode() {
  clear();
}

void StyledTextNode::clear() {
  mutableText().clear();
  mutableFontName().clear();
  setFont(0);
  setFace(0);
  setSize(0);
  setRed(0);
  setGreen(0);
  setBlue(0);
  setActiveTraits(styledTextTraitNone);
  setParentTraits(styledTextTraitNone);
}

void StyledTextNode::assign(const tbx::CharacterStyle &style, const ucstring &fontName) {
  clear();
  // A value and its trait bit are set together, so a stored 0 can be told from a property the
  // style does not enable.
  if (style.IsFontEnabled()) {
    setFont(style.GetFont());
    mutableFontName() = fontName;
    setActiveTraits(activeTraits() | styledTextTraitFont);
  }
  if (style.IsAnyFaceEnabled()) {
    setFace(style.GetFace());
    setActiveTraits(activeTraits() | styledTextTraitFace);
  }
  if (style.IsSizeEnabled()) {
    setSize(style.GetSize());
    setActiveTraits(activeTraits() | styledTextTraitSize);
  }
  if (style.IsColorEnabled()) {
    tbx::ColorUniquePtr color;
    *color = style.GetColor();
    setRed(color->GetRed());
    setGreen(color->GetGreen());
    setBlue(color->GetBlue());
    setActiveTraits(activeTraits() | styledTextTraitColor);
  }
}
