// Where everything of the example scene lies, from the window's width and height alone, in
// logical units (integer divisions, rounded down). The usage text states the same rules, so that
// tests can compute where to look.
#pragma once

#include "host/support/CoordRect.h"

struct SceneLayout {
  SceneLayout(long long width, long long height);

  // The panel, with its 3-unit border, and, in window units, the text box and the image inside it.
  Zenth::CoordRect panel;
  Zenth::CoordRect textBox;
  Zenth::CoordRect image;
  // The card the shadow falls from.
  Zenth::CoordRect card;
  // The round clip: a circle of this centre and radius, and the square frame of the clip view.
  Zenth::CoordPoint clipCentre;
  long long clipRadius = 0;
  Zenth::CoordRect clipFrame;
};

// The rules, as the usage text prints them.
extern const char kSceneLayoutRules[];
