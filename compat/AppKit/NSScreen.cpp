// The screen list, one for the process.
#include <AppKit/NSScreen.h>

namespace {

// Keeps one process-wide list of screens and hands out raw pointers to objects the list holds.
// Each access through this function refills an empty list with the default screen, so mainScreen
// can take the front without a check.
std::vector<NSRef<NSScreen *>> &screenList() {
  static std::vector<NSRef<NSScreen *>> screens;
  if (screens.empty())
    screens.push_back(
        NSObject::make<NSScreen>(NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 70, 1440, 805)));
  return screens;
}

} // namespace

std::vector<NSScreen *> NSScreen::screens() {
  std::vector<NSScreen *> list;
  for (auto &screen : screenList())
    list.push_back(screen.get());
  return list;
}

NSScreen *NSScreen::mainScreen() {
  return screenList().front().get();
}

void TBXSetScreens(const std::vector<TBXScreenGeometry> &screens) {
  auto &list = screenList();
  // Drops the list's references, so a pointer handed out earlier outlives this call only if
  // something else retains the screen.
  list.clear();
  for (const auto &screen : screens)
    list.push_back(
        NSObject::make<NSScreen>(screen.frame, screen.visibleFrame, screen.backingScaleFactor));
  if (list.empty())
    screenList();
}
