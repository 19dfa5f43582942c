// Debug text of views: one view, a view with its ancestors, or a subtree, with or without its
// geometry; and the names views go by in dumps.
#include "views/core/IView.h"

#include "host/support/GeometryText.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <typeinfo>

namespace {

std::string DynamicClassName(const IView &view) {
  const char *mangled = typeid(view).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. The returned
  // string copies the characters before the buffer is released.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  // If demangling fails, the raw type name is used, so the result still identifies the class.
  return status == 0 && demangled ? demangled.get() : mangled;
}

} // namespace

std::string IViewDumpFormat::ViewName(IView *view) const {
  return DynamicClassName(*view);
}

std::string IView::DebugStr() const {
  return DebugStr(false, true);
}

std::string IView::DebugStrWithFrame() const {
  return DebugStr(true, true);
}

// States such as hidden, orphaned or not clipped by the parent are written only when they apply,
// so a short line means a view in its ordinary state. Geometry is added only with withFrame.
std::string IView::DebugStr(bool withFrame, bool brackets) const {
  using Zenth::operator<<;
  std::ostringstream text;
  if (brackets)
    text << "[";
  text << DynamicClassName(*this) << " @ " << static_cast<const void *>(this) << " id: " << m_id;
  if (!IsVisible())
    text << " hidden";
  if (IsOrphaned())
    text << " orphaned";
  if (m_nativeView)
    text << " nativeView: " << DebugStrNativeView();
  if (!IsClippedByParent())
    text << " !clippedByParent";
  if (withFrame) {
    text << " bounds: " << GetBounds() << " frame: " << GetFrame();
    Zenth::CoordRect visible;
    GetVisibleBounds_Accurate(visible);
    text << " visBounds: " << visible;
    if (HasExplicitBounds())
      text << " expl bounds: " << GetExplicitBounds();
    Zenth::Coord3x3Matrix transform = GetAffineTransform();
    // Takes the lengths of the matrix columns, so a rotation is not mistaken for a scale. With m0
    // = 0 and m3 = 2, as in a quarter turn at double size, the x scale is still 2. A mirrored axis
    // shows no minus sign, since a length has none.
    Zenth::CoordPoint scale(std::hypot(transform.m0.Value(), transform.m3.Value()),
                            std::hypot(transform.m1.Value(), transform.m4.Value()));
    if (scale.x != 1.0 || scale.y != 1.0)
      text << " scale: " << scale;
    if (Zenth::Coord rotation = GetRotationDegrees(); rotation != 0.0)
      text << " rotation: " << rotation.RoundToInt();
  }
  if (brackets)
    text << "]";
  return text.str();
}

std::string IView::DebugStrTree() const {
  return DebugStrTree(false, " -> ");
}

std::string IView::DebugStrTreeWithFrame() const {
  return DebugStrTree(true, "\n\t");
}

// Starts with this view and climbs to the root. The separator goes before each ancestor, so a root
// yields just its own text with nothing trailing.
std::string IView::DebugStrTree(bool withFrame, const char *separator) const {
  std::string text = DebugStr(withFrame, true);
  for (const IView *ancestor = m_parent; ancestor; ancestor = ancestor->m_parent)
    text += separator + ancestor->DebugStr(withFrame, true);
  return text;
}

std::string IView::DebugStrRecursive() const {
  return DebugStrRecursive(true, 0);
}

std::string IView::DebugStrRecursive(bool withFrame, int depth) const {
  // Two spaces for each level, so depth 3 indents by six. The clamp to zero matters because a
  // negative depth cast to std::size_t would ask for an enormous string.
  std::string text(static_cast<std::size_t>(std::max(depth, 0)) * 2, ' ');
  text += DebugStr(withFrame, true) + "\n";
  // Children follow their parent in the order of m_children, one level deeper. Every call ends its
  // own line, so the pieces join without separators.
  for (const std::shared_ptr<IView> &child : m_children)
    text += child->DebugStrRecursive(withFrame, depth + 1);
  return text;
}
