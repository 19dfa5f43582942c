// One node of the styled-text tree: a style run's traits and values, or a run's characters.
#pragma once

#include "mailplugin/text/ucstring.h"

#include <cstdint>

namespace tbx {
class CharacterStyle;
}

// Which style properties a node sets; the same bits name the traits a writer ignores.
enum StyledTextNodeTrait : uint32_t {
  styledTextTraitNone = 0,
  styledTextTraitFont = 1, // font id and font name
  styledTextTraitFace = 2,
  styledTextTraitSize = 4,
  styledTextTraitColor = 8,
};

constexpr StyledTextNodeTrait operator|(StyledTextNodeTrait first, StyledTextNodeTrait second) {
  return static_cast<StyledTextNodeTrait>(static_cast<uint32_t>(first) |
                                          static_cast<uint32_t>(second));
}
constexpr StyledTextNodeTrait operator&(StyledTextNodeTrait first, StyledTextNodeTrait second) {
  return static_cast<StyledTextNodeTrait>(static_cast<uint32_t>(first) &
                                          static_cast<uint32_t>(second));
}
constexpr StyledTextNodeTrait operator~(StyledTextNodeTrait traits) {
  return static_cast<StyledTextNodeTrait>(~static_cast<uint32_t>(traits) & 0xF);
}

class StyledTextNode {
public:
  StyledTextNode();
  virtual ~StyledTextNode() = default;
  StyledTextNode(const StyledTextNode &) = default;
  StyledTextNode &operator=(const StyledTextNode &) = default;

  virtual ucstring &mutableText() { return text_; }
  virtual const ucstring &text() const { return text_; }
  virtual ucstring &mutableFontName() { return fontName_; }
  virtual const ucstring &fontName() const { return fontName_; }
  virtual void setFont(uint16_t font) { font_ = font; }
  virtual uint16_t font() const { return font_; }
  virtual void setFace(uint16_t face) { face_ = face; }
  virtual uint16_t face() const { return face_; }
  virtual void setSize(uint16_t size) { size_ = size; }
  virtual uint16_t size() const { return size_; }
  virtual void setRed(uint8_t red) { red_ = red; }
  virtual uint8_t red() const { return red_; }
  virtual void setGreen(uint8_t green) { green_ = green; }
  virtual uint8_t green() const { return green_; }
  virtual void setBlue(uint8_t blue) { blue_ = blue; }
  virtual uint8_t blue() const { return blue_; }
  virtual void setActiveTraits(StyledTextNodeTrait traits) { activeTraits_ = traits; }
  virtual StyledTextNodeTrait activeTraits() const { return activeTraits_; }
  virtual void setParentTraits(StyledTextNodeTrait traits) { parentTraits_ = traits; }
  virtual StyledTextNodeTrait parentTraits() const { return parentTraits_; }

  // Empties text and font name and sets every number and both trait sets to 0.
  void clear();
  // Clears the node, then takes each property the style enables; the font name is stored only
  // with an enabled font.
  void assign(const tbx::CharacterStyle &style, const ucstring &fontName);

  // The traits this node sets joined with those in effect around it.
  StyledTextNodeTrait traitsInEffect() const { return activeTraits() | parentTraits(); }

private:
  ucstring text_;
  ucstring fontName_;
  uint16_t font_;
  uint16_t face_;
  uint16_t size_;
  uint8_t red_;
  uint8_t green_;
  uint8_t blue_;
  StyledTextNodeTrait activeTraits_;
  StyledTextNodeTrait parentTraits_;
};
