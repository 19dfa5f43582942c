// Mailvane_StatusWindow over a window that keeps its place and title in memory, and the position
// it remembers in the preferences file.
#include <gtest/gtest.h>

#include <filesystem>

#include "mailplugin/transport/StatusWindowCalls.h"
#include "tests/mailplugin/functions/EmailFunctionsHarness.h"

namespace {

using tbx_host::CalculationValue;
constexpr auto text = tbx_test::textValue;
constexpr auto number = tbx_test::numberValue;

// A window on a 1000 by 800 screen: -1 centres a 200 by 100 window on that axis.
class PlacedWindow final : public StatusWindowCalls {
public:
  // Reads the flag that show() and hide() switch, so open or closed here depends on the calls made
  // and never on a real window.
  bool isOpen() const override { return open; }
  bool cancelled() const override { return false; }
  void updateStatus(const ucstring &, const ucstring &, signed char) override {}
  void beginModal() override {}
  void runModal() override {}
  void endModal() override {}
  bool cancelButtonEnabled() const override { return false; }
  void enableCancelButton() override {}
  void disableCancelButton(bool) override {}
  ucstring customTitle() const override { return title; }
  void setCustomTitle(const ucstring &newTitle) override { title = newTitle; }
  void showResultDialog(const ucstring &) override {}
  void show() override { open = true; }
  void hide() override { open = false; }
  // A move while the window is closed is dropped, so a position counts only if it is set after
  // show().
  void move(int32_t newLeft, int32_t newTop) override {
    if (!open)
      return;
    // The centred left edge is (1000 - 200) / 2 = 400 and the centred top edge is (800 - 100) / 2
    // = 350. The axes are independent: move(120, -1) ends at 120, 350.
    left = newLeft == -1 ? 400 : newLeft;
    top = newTop == -1 ? 350 : newTop;
  }
  // A closed window reports 0, 0 whatever left and top hold, which is why Move on a hidden window
  // answers with four zeros.
  void getCoords(int32_t *currentLeft, int32_t *currentTop) const override {
    *currentLeft = open ? left : 0;
    *currentTop = open ? top : 0;
  }

  bool open = false;
  // Starts off centre, so an answer of 10 would reveal a window shown without being placed.
  int32_t left = 10;
  int32_t top = 10;
  ucstring title;
};

class StatusWindowFunctionTest : public ::testing::Test {
protected:
  // The installed pointer refers to a member of this fixture, so TearDown takes it out again
  // before the window is destroyed.
  void SetUp() override { installStatusWindowCalls(&window); }
  void TearDown() override { installStatusWindowCalls(nullptr); }

  // The error code has to be 0 even for answers that begin with "ERROR:", because the function
  // reports its failures in the text it returns.
  std::string call(const std::vector<CalculationValue> &parameters) {
    const tbx_host::CalculationOutcome outcome =
        linked.harness().callFunction("Mailvane_StatusWindow", parameters);
    EXPECT_EQ(outcome.error, 0);
    return outcome.value.asText();
  }
  // Looks through the whole scratch tree, so the test does not depend on the folder the file lands
  // in. Without a file it returns an empty string and the searches for the stored keys fail.
  std::string preferencesFile() {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(linked.scratch().root()))
      if (entry.path().filename() == "Mailvane Plus Prefs")
        return tbx_test::readFile(entry.path());
    return std::string();
  }

  PlacedWindow window;
  tbx_test::LinkedEmailFunctions linked;
};

// The rows form one session: each runs on the window and the stored position the rows before it
// left, so they cannot be reordered. An answer to Move lists the old position and then the new
// one.
TEST_F(StatusWindowFunctionTest, ShowHideMoveAndStateWithTheRememberedPosition) {
  const std::string notOpen =
      "ERROR: StatusWindow: Could not Hide the Status Window because it is not open.";
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
    const char *title;
  } cases[] = {
      {{text("State")}, "Status Hidden.\r\r", ""},
      {{text("Move"), number(50), number(60)}, "Status Moved.\r0\r0\r0\r0", ""},
      {{text("Hide")}, notOpen.c_str(), ""},
      // Nothing stored yet: centred.
      {{text(" show "), number(0), number(0), text(" Sending ")},
       "Status Shown.\r400\r350",
       "Sending"},
      // Open already: not moved, but titled again, the standard title without one.
      {{text("SHOW"), number(5), number(6)}, "Status Shown.\r400\r350", ""},
      // A Top of 0 is not given: the stored one (none yet, so centred) takes its place.
      {{text("move"), number(120), number(0)}, "Status Moved.\r400\r350\r120\r350", ""},
      {{text("Move"), number(130), number(140)}, "Status Moved.\r120\r350\r130\r140", ""},
      {{text("State")}, "Status Shown.\r130\r140", ""},
      {{text("Hide")}, "Status Hidden.\r130\r140", ""},
      {{text("Hide")}, notOpen.c_str(), ""},
      // The remembered position, unless one is given.
      {{text("Show")}, "Status Shown.\r130\r140", ""},
      {{text("Hide")}, "Status Hidden.\r130\r140", ""},
      {{text("Show"), number(70)}, "Status Shown.\r70\r140", ""},
      {{text("flash")},
       "ERROR: StatusWindow: Unknown Action: FLASH; Valid Actions are \"Show\", \"Hide\", "
       "\"Move\", or \"State\".",
       ""},
      {{},
       "ERROR: StatusWindow: Unknown Action: ; Valid Actions are \"Show\", \"Hide\", "
       "\"Move\", or \"State\".",
       ""},
  };
  for (const auto &test : cases) {
    EXPECT_EQ(call(test.parameters), test.answer) << test.answer;
    // Checked after every row, since Show without a title has to replace the earlier "Sending"
    // with the empty custom title.
    EXPECT_EQ(utf8(window.title), test.title) << test.answer;
  }
  const std::string stored = preferencesFile();
  // The last Show put the window at 70, 140, yet 130 is still stored: showing at a given place
  // does not replace the remembered one.
  EXPECT_NE(stored.find("LastStatusLeft=130"), std::string::npos) << stored;
  EXPECT_NE(stored.find("LastStatusTop=140"), std::string::npos) << stored;
}

// The rows share one window as well. Choice 2 hides and 4 moves, while no choice at all and the
// unlisted 9 show the window. After the move to 20, 30 and the Hide, a Show with zeros returns to
// 20, 30.
TEST_F(StatusWindowFunctionTest, TheStepShowsWithoutAChoice) {
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
    tbx::errcode error;
  } cases[] = {
      {{}, "Status Shown.\r400\r350", 0},
      {{number(3)}, "Status Shown.\r400\r350", 0},
      {{number(4), number(20), number(30)}, "Status Moved.\r400\r350\r20\r30", 0},
      {{number(2)}, "Status Hidden.\r20\r30", 0},
      {{number(2)},
       "Mailvane Plus Status Window: Could not Hide the Status Window because it is not open.",
       1552},
      {{number(9), number(0), number(0), text("Title")}, "Status Shown.\r20\r30", 0},
  };
  for (const auto &test : cases) {
    const tbx_host::CalculationOutcome outcome =
        linked.step("Mailvane Status Window", test.parameters);
    // Unlike the function, the step reports a refused Hide through its error code, and its text
    // begins with the window's name instead of "ERROR:".
    EXPECT_EQ(outcome.error, test.error) << test.answer;
    EXPECT_EQ(outcome.value.asText(), test.answer);
  }
  EXPECT_EQ(utf8(window.title), "Title");
}

// With no window installed, Show still answers as if it worked, at 0, 0, but State reports hidden
// straight after and Hide is refused.
TEST_F(StatusWindowFunctionTest, AHostThatNeverShowsTheWindow) {
  installStatusWindowCalls(nullptr);
  EXPECT_EQ(call({text("Show")}), "Status Shown.\r0\r0");
  EXPECT_EQ(call({text("State")}), "Status Hidden.\r\r");
  EXPECT_EQ(call({text("Hide")}),
            "ERROR: StatusWindow: Could not Hide the Status Window because it is not open.");
}

} // namespace
