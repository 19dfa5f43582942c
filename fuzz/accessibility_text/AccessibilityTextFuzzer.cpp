// The text-navigation answers of the text, button and table-row elements over arbitrary bytes as
// a view's value, any selection start and end, any range location and length, and any view type.
// Every count and part read agrees with ICU's reading of the value, each malformed sequence one
// replacement character, and nothing is read past the end of the text.
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/ControlAccessibilityElements.h"
#include "views/accessibility/NavigableStaticTextLayoutObjectViewAccessibilityElement.h"
#include "views/accessibility/TableAccessibilityElements.h"
#include "views/core/BaseBackedView.h"

#include "fuzz/support/FuzzInput.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Gives one input to a text view and compares the answers of three accessibility elements with a
// separate reading of the same bytes by ICU. The entry point takes type, selection and range from
// the front of the input and leaves the rest as the value; icuText and expectedPart work out the
// expected UTF-16 units, and checkElement does the comparing. The scene is built once and shared
// by all runs, so each run that reaches the checks must first overwrite every field of the view. A
// mismatch prints its reason and aborts, which the fuzzer reports as a crash.
void check(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "accessibility_text: %s\n", what);
    std::abort();
  }
}

// A text view whose value, selection and type the input chooses.
class TextView : public BaseBackedView {
public:
  ViewType Automation_GetViewType() const override { return type; }
  std::string Automation_GetValue() const override { return value; }
  bool GetSelectedTextRange(int &start, int &end) const override {
    start = selectionStart;
    end = selectionEnd;
    return true;
  }

  ViewType type = kViewTypeTextField;
  std::string value;
  int selectionStart = 0;
  int selectionEnd = 0;
};

// The view, shown under a top-level view so that its elements find it.
struct Scene {
  Scene() : top(IView::Create<BaseBackedView>()), view(IView::Create<TextView>()) {
    top->SetOrphaned(false);
    top->AddChild(view);
    // The wrapper receives the view's ID and a fixed type once. Later runs change only the view's
    // own type, which Automation_GetViewType reports.
    wrapper = AccessibilityWrapper::initWithViewId(view->ID(), IView::kViewTypeTextField, nullptr);
  }
  std::shared_ptr<BaseBackedView> top;
  std::shared_ptr<TextView> view;
  NSRef<AccessibilityWrapper *> wrapper;
};

// ICU's UTF-16 of the bytes, a malformed sequence replaced as the Unicode standard recommends.
std::u16string icuText(const std::string &bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // The first call has no buffer and only measures, which leaves an overflow error in status; ICU
  // does nothing when entered with an error, so status is reset before the second call. The bytes
  // "a" and 0xFF measure as 2 units, the second being U+FFFD.
  u_strFromUTF8WithSub(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()),
                       0xFFFD, nullptr, &status);
  std::u16string text(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(text.data(), length, &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  // A buffer of exactly the measured length leaves no room for a terminator. ICU reports that as a
  // warning, which U_SUCCESS accepts.
  check(U_SUCCESS(status), "ICU could not convert the value");
  return text;
}

// The string must not be null, so callers test the reference before they come here.
std::u16string unitsOf(CFStringRef string) {
  std::u16string units(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)),
                        reinterpret_cast<UniChar *>(units.data()));
  return units;
}

// The units AppKit's unsigned range covers: from the location, cut at the end of the text.
std::u16string expectedPart(const std::u16string &text, uint64_t location, uint64_t length) {
  // A negative location arrives as a huge unsigned number and so gives an empty part. Taking the
  // minimum with what remains avoids adding location and length, which could overflow: with 5
  // units, location 3 and length 10 give 2 units, and so does length -1.
  if (location >= text.size())
    return {};
  return text.substr(location, std::min<uint64_t>(length, text.size() - location));
}

// The two flags are independent. The first covers the count, visible range and selection, the
// second the two reads by range, and a false flag demands empty answers rather than skipping the
// check.
void checkElement(NSAccessibility &element, const TextView &view, const std::u16string &text,
                  NSRange range, bool answersSelection, bool readsByRange) {
  const NSInteger count = element.accessibilityNumberOfCharacters();
  const NSRange visible = element.accessibilityVisibleCharacterRange();
  const NSRange selected = element.accessibilitySelectedTextRange();
  NSRef<CFStringRef> selectedText = element.accessibilitySelectedText();
  if (answersSelection) {
    check(count == static_cast<NSInteger>(text.size()), "the count differs from ICU's");
    check(visible.location == 0 && visible.length == count, "the visible range is not the text");
    // Widened before subtracting, because an end of 2147483647 and a start of -1 differ by more
    // than an int holds. A selection whose end lies before its start has length 0.
    const CFIndex selectionLength =
        std::max<CFIndex>(static_cast<CFIndex>(view.selectionEnd) - view.selectionStart, 0);
    check(selected.location == view.selectionStart && selected.length == selectionLength,
          "the selected range is not the selection");
    check(static_cast<bool>(selectedText), "no selected text");
    // The range and the text are judged apart: a selection from -2 to 3 must still report location
    // -2 and length 5, but its text must be empty.
    const bool inside =
        view.selectionStart >= 0 && static_cast<size_t>(view.selectionStart) < text.size();
    const std::u16string expected =
        inside ? expectedPart(text, static_cast<uint64_t>(view.selectionStart),
                              static_cast<uint64_t>(selectionLength))
               : std::u16string();
    check(unitsOf(selectedText.get()) == expected, "the selected text is not the selected units");
  } else {
    check(count == 0 && visible.length == 0 && selected.length == 0 && !selectedText,
          "a view type not served answers the selection");
  }
  NSRef<CFStringRef> part = element.accessibilityStringForRange(range);
  NSRef<CFAttributedStringRef> attributedPart =
      element.accessibilityAttributedStringForRange(range);
  if (readsByRange) {
    const std::u16string expected = expectedPart(text, static_cast<uint64_t>(range.location),
                                                 static_cast<uint64_t>(range.length));
    check(part && unitsOf(part.get()) == expected, "the string for the range is wrong");
    check(attributedPart && unitsOf(CFAttributedStringGetString(attributedPart.get())) == expected,
          "the attributed string for the range is wrong");
  } else {
    check(!part && !attributedPart, "a view type not read by range answers a range");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Scene scene;
  tbx_fuzz::FuzzInput input(data, size);
  static const IView::ViewType kTypes[] = {
      IView::kViewTypeStaticText,      IView::kViewTypeTextField, IView::kViewTypeComboBox,
      IView::kViewTypeTextFieldButton, IView::kViewTypeTableRow,  IView::kViewTypeTableCell};
  const uint8_t typeChoice = input.takeByte();
  TextView &view = *scene.view;
  // 240 is a multiple of the six listed types, so each gets 40 of the byte values; the 16 values
  // left over let the input supply an arbitrary type number.
  view.type = typeChoice < 240 ? kTypes[typeChoice % std::size(kTypes)]
                               : static_cast<IView::ViewType>(input.takeNumber(4));
  view.selectionStart = static_cast<int>(input.takeNumber(4));
  view.selectionEnd = static_cast<int>(input.takeNumber(4));
  const NSRange range{static_cast<CFIndex>(input.takeNumber(8)),
                      static_cast<CFIndex>(input.takeNumber(8))};
  const std::string_view value = input.rest();
  // Bounds the work of one run and keeps the size well within the int32_t that icuText casts it
  // to. A value of exactly 0x100000 bytes is still checked.
  if (value.size() > 0x100000)
    return 0;
  view.value.assign(value);
  const std::u16string text = icuText(view.value);

  const IView::ViewType type = view.type;
  const bool editable = type == IView::kViewTypeTextField || type == IView::kViewTypeComboBox ||
                        type == IView::kViewTypeTextFieldButton;
  AccessibilityWrapper *wrapper = scene.wrapper.get();

  NSRef<NavigableStaticTextLayoutObjectViewAccessibilityElement *> textElement =
      NSObject::make<NavigableStaticTextLayoutObjectViewAccessibilityElement>(wrapper, nullptr);
  // The text element answers the selection for any type, but reads by range only for the three
  // editable ones.
  checkElement(*textElement.get(), view, text, range, true, editable);
  // The range's length doubles as an arbitrary line number: whatever it is, the answer must be the
  // whole text for an editable type and an empty range otherwise.
  const NSRange line = textElement->accessibilityRangeForLine(static_cast<NSInteger>(range.length));
  check(line.location == 0 && line.length == (editable ? static_cast<CFIndex>(text.size()) : 0),
        "the range of a line is wrong");
  check(textElement->accessibilityLineForIndex(range.location) == 0, "the text is not one line");

  NSRef<ButtonLayoutObjectViewAccessibilityElement *> button =
      NSObject::make<ButtonLayoutObjectViewAccessibilityElement>(wrapper, nullptr);
  // For a text field the button element reads by range and yet reports a count of 0 and no
  // selection, which is why the two conditions differ.
  checkElement(*button.get(), view, text, range,
               type == IView::kViewTypeComboBox || type == IView::kViewTypeTextFieldButton,
               editable);

  NSRef<TableRowLayoutObjectViewAccessibilityElement *> row =
      NSObject::make<TableRowLayoutObjectViewAccessibilityElement>(wrapper, nullptr);
  // A table row answers the selection for any type and gives no string for a range, not even for
  // an editable one.
  checkElement(*row.get(), view, text, range, true, false);

  return 0;
}
