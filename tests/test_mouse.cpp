// Mouse services: polling with release and movement detection, the start-up
// detection on both paths, the reticle pointer and the driver operations.
#include <array>
#include <cstdint>
#include <string>

#include "harness.h"

namespace talvine {
namespace {

using test::Machine;

std::string TextRow(const Platform& pc, int row) {
  return TextDump(pc).substr(static_cast<std::size_t>(row - 1) * 81, 80);
}

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// The pointer shape's word of a row as the driver holds it: rows 0–15
// screen mask, 16–31 cursor mask.
std::uint16_t ReticleWord(const MouseDriver& d, int index) { return d.shape.at(index); }

bool CursorBit(const MouseDriver& d, int row, int column) {
  return (ReticleWord(d, 16 + row) & (0x8000u >> column)) != 0;
}

// ---------------------------------------------------------------------------
// MousePoll

TEST(MousePoll, TheFirstPollReportsAMoveUnlessThePointerIsAtTheOrigin) {
  struct Case {
    int x, y;
    std::int16_t moved;
  };
  const Case cases[] = {{0, 0, kFalse}, {1, 0, kTrue}, {0, 1, kTrue}, {406, 174, kTrue}, {639, 349, kTrue}};
  for (const Case& c : cases) {
    Machine m;
    Context& cx = *m;
    HostMouseMove(cx.pc, c.x, c.y);
    MouseState state;
    MousePoll(cx.pc, cx.watch.mousePollMemory, state);
    EXPECT_EQ(state.moved, c.moved) << c.x << "," << c.y;
    EXPECT_EQ(state.x, c.x);
    EXPECT_EQ(state.y, c.y);
    MousePoll(cx.pc, cx.watch.mousePollMemory, state);
    EXPECT_EQ(state.moved, kFalse) << "the position is remembered: " << c.x << "," << c.y;
    HostMouseMove(cx.pc, c.x > 0 ? c.x - 1 : c.x + 1, c.y);
    MousePoll(cx.pc, cx.watch.mousePollMemory, state);
    EXPECT_EQ(state.moved, kTrue) << "one pixel is a move: " << c.x << "," << c.y;
  }
}

TEST(MousePoll, AHeldButtonGivesOneReleaseOnceLetGo) {
  // Each button, held from the first poll on: down on every poll, no release
  // until it is let go, then exactly one.
  for (int button : {0, 1}) {
    Machine m;
    Context& cx = *m;
    MouseState state;
    HostMouseButton(cx.pc, button, true);
    for (int poll = 0; poll < 4; ++poll) {
      MousePoll(cx.pc, cx.watch.mousePollMemory, state);
      EXPECT_EQ(button == 0 ? state.leftDown : state.rightDown, kTrue) << button << " poll " << poll;
      EXPECT_EQ(button == 0 ? state.rightDown : state.leftDown, kFalse);
      EXPECT_EQ(state.leftReleased, kFalse) << button << " poll " << poll;
      EXPECT_EQ(state.rightReleased, kFalse) << button << " poll " << poll;
    }
    HostMouseButton(cx.pc, button, false);
    MousePoll(cx.pc, cx.watch.mousePollMemory, state);
    EXPECT_EQ(button == 0 ? state.leftReleased : state.rightReleased, kTrue) << button;
    EXPECT_EQ(button == 0 ? state.rightReleased : state.leftReleased, kFalse) << button;
    EXPECT_EQ(button == 0 ? state.leftDown : state.rightDown, kFalse);
    for (int poll = 0; poll < 3; ++poll) {
      MousePoll(cx.pc, cx.watch.mousePollMemory, state);
      EXPECT_EQ(state.leftReleased, kFalse) << "one release only: " << button;
      EXPECT_EQ(state.rightReleased, kFalse) << "one release only: " << button;
    }
  }
}

TEST(MousePoll, AButtonUpAtTheFirstPollIsNoRelease) {
  Machine m;
  Context& cx = *m;
  MouseState state;
  MousePoll(cx.pc, cx.watch.mousePollMemory, state);
  EXPECT_EQ(state.leftReleased, kFalse);
  EXPECT_EQ(state.rightReleased, kFalse);
  // A scripted click: down at this poll, up right after it.
  HostMouseClick(cx.pc, 0);
  MousePoll(cx.pc, cx.watch.mousePollMemory, state);
  EXPECT_EQ(state.leftDown, kTrue);
  EXPECT_EQ(state.leftReleased, kFalse);
  MousePoll(cx.pc, cx.watch.mousePollMemory, state);
  EXPECT_EQ(state.leftDown, kFalse);
  EXPECT_EQ(state.leftReleased, kTrue);
}

TEST(MousePoll, BothButtonsLetGoBetweenTwoPollsAreReleasedTogether) {
  Machine m;
  Context& cx = *m;
  MouseState state;
  HostMouseButton(cx.pc, 0, true);
  HostMouseButton(cx.pc, 1, true);
  MousePoll(cx.pc, cx.watch.mousePollMemory, state);
  EXPECT_EQ(state.leftDown, kTrue);
  EXPECT_EQ(state.rightDown, kTrue);
  HostMouseButton(cx.pc, 0, false);
  HostMouseButton(cx.pc, 1, false);
  MousePoll(cx.pc, cx.watch.mousePollMemory, state);
  EXPECT_EQ(state.leftReleased, kTrue);
  EXPECT_EQ(state.rightReleased, kTrue);
}

TEST(MousePoll, AReleaseOrMoveSeenByOneCallerIsNotSeenAgainByTheNext) {
  Machine m;
  Context& cx = *m;
  MouseState plotting, mainLoop;
  HostMouseButton(cx.pc, 0, true);
  HostMouseButton(cx.pc, 1, true);
  MousePoll(cx.pc, cx.watch.mousePollMemory, mainLoop);
  HostMouseButton(cx.pc, 0, false);
  HostMouseButton(cx.pc, 1, false);
  HostMouseMove(cx.pc, 300, 200);
  MousePoll(cx.pc, cx.watch.mousePollMemory, plotting);
  EXPECT_EQ(plotting.leftReleased, kTrue);
  EXPECT_EQ(plotting.rightReleased, kTrue);
  EXPECT_EQ(plotting.moved, kTrue);
  MousePoll(cx.pc, cx.watch.mousePollMemory, mainLoop);
  EXPECT_EQ(mainLoop.leftReleased, kFalse);
  EXPECT_EQ(mainLoop.rightReleased, kFalse);
  EXPECT_EQ(mainLoop.moved, kFalse);
  EXPECT_EQ(mainLoop.x, 300);
  EXPECT_EQ(mainLoop.y, 200);
}

TEST(MousePoll, WithoutAMouseThereIsNeverAReleaseNorAMove) {
  Machine m;
  Context& cx = *m;
  cx.pc.mouse.present = false;
  // Whatever the host does, the absent driver answers nothing.
  cx.pc.mouse.x = 300;
  cx.pc.mouse.y = 200;
  cx.pc.mouse.leftDown = cx.pc.mouse.rightDown = true;
  MouseState state;
  for (int poll = 0; poll < 4; ++poll) {
    MousePoll(cx.pc, cx.watch.mousePollMemory, state);
    EXPECT_EQ(state.leftDown, kFalse);
    EXPECT_EQ(state.rightDown, kFalse);
    EXPECT_EQ(state.leftReleased, kFalse);
    EXPECT_EQ(state.rightReleased, kFalse);
    EXPECT_EQ(state.moved, kFalse);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    cx.pc.mouse.leftDown = cx.pc.mouse.rightDown = poll % 2 == 0;
  }
}

// ---------------------------------------------------------------------------
// MouseSetup

TEST(MouseSetup, WithoutAMouseItSaysSoAndWaitsForAKeyThatStaysQueued) {
  Machine m;
  Context& cx = *m;
  cx.pc.mouse.present = false;
  WriteText(cx.pc, "left over from the log dialog", true);
  PushKey(cx.pc, " ");
  MouseSetup(cx.pc);
  EXPECT_EQ(cx.pc.display.mode, ScreenMode::Text);
  EXPECT_EQ(TextRow(cx.pc, 1), Padded("Mouse not found"));
  EXPECT_EQ(TextRow(cx.pc, 2), Padded("")) << "the screen was cleared first";
  EXPECT_EQ(cx.pc.display.cursorRow, 2) << "the message ends its line";
  EXPECT_EQ(cx.pc.display.cursorColumn, 1);
  ASSERT_EQ(cx.pc.keyboard.queue.size(), 1u);
  EXPECT_EQ(cx.pc.keyboard.queue.front(), " ") << "the main loop reads the key first";
  for (std::uint16_t word : cx.pc.mouse.shape) EXPECT_EQ(word, 0) << "no pointer shape without a mouse";
}

TEST(MouseSetup, WithoutAMouseItWaitsUntilAKeyComes) {
  Machine m;
  Context& cx = *m;
  cx.pc.mouse.present = false;
  // The manual host has no key to give: a wait ends its input.
  EXPECT_THROW(MouseSetup(cx.pc), InputExhausted);
}

TEST(MouseSetup, WithAMouseTheGraphicsScreenIsSetAndTheReticleDefinedHidden) {
  Machine m;
  Context& cx = *m;
  WriteText(cx.pc, "left over from the log dialog", true);
  HostMouseMove(cx.pc, 250, 100);
  MouseSetup(cx.pc);  // would end the manual host's input if it waited
  const Display& d = cx.pc.display;
  EXPECT_EQ(d.mode, ScreenMode::Graphics);
  EXPECT_EQ(d.activePage, 0);
  EXPECT_EQ(d.visiblePage, 0);
  for (int page = 0; page < 2; ++page)
    for (std::uint8_t pixel : d.pages[page].pixels) ASSERT_EQ(pixel, 0) << "the mode change clears the message";
  const MouseDriver& driver = cx.pc.mouse;
  EXPECT_EQ(driver.hotSpotX, 7);
  EXPECT_EQ(driver.hotSpotY, 5);
  EXPECT_LT(driver.showCount, 0) << "the pointer stays hidden";
  EXPECT_EQ(driver.x, 250) << "the reset does not move the pointer";
  EXPECT_TRUE(cx.pc.keyboard.queue.empty());
}

// ---------------------------------------------------------------------------
// The reticle

TEST(Reticle, ItsWordsReachTheDriverWhole) {
  // Words above 7FFF read as negative numbers; their bit patterns must
  // arrive unchanged, low byte first through the driver's memory.
  Machine m;
  Context& cx = *m;
  MouseSetup(cx.pc);
  const MouseDriver& r = cx.pc.mouse;
  EXPECT_EQ(ReticleWord(r, 0), 0xFEFF) << "the first word";
  EXPECT_EQ(ReticleWord(r, 5), 0x87C3) << "screen mask row 5";
  EXPECT_EQ(ReticleWord(r, 16), 0x0100) << "cursor mask row 0";
  EXPECT_EQ(ReticleWord(r, 21), 0x783C) << "cursor mask row 5";
  EXPECT_EQ(ReticleWord(r, 31), 0x0000);
}

TEST(Reticle, IsASolidRingWithTicksCentredOnItsHotSpot) {
  Machine m;
  Context& cx = *m;
  MouseSetup(cx.pc);
  const MouseDriver& r = cx.pc.mouse;
  int drawn = 0;
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(ReticleWord(r, row), static_cast<std::uint16_t>(~ReticleWord(r, 16 + row)))
        << "the screen mask is the cursor mask's complement, row " << row;
    for (int column = 0; column < 16; ++column) {
      if (!CursorBit(r, row, column)) continue;
      ++drawn;
      // Mirror images through the hot spot (7, 5) are drawn too.
      const int mirrorRow = 10 - row, mirrorColumn = 14 - column;
      ASSERT_TRUE(mirrorRow >= 0 && mirrorColumn >= 0) << row << "," << column;
      EXPECT_TRUE(CursorBit(r, mirrorRow, column)) << row << "," << column;
      EXPECT_TRUE(CursorBit(r, row, mirrorColumn)) << row << "," << column;
    }
  }
  EXPECT_FALSE(CursorBit(r, 5, 7)) << "the centre pixel shows through";
  EXPECT_FALSE(CursorBit(r, 4, 7)) << "the centre's neighbours show through too";
  EXPECT_FALSE(CursorBit(r, 5, 6));
  EXPECT_TRUE(CursorBit(r, 0, 7)) << "the top tick";
  EXPECT_TRUE(CursorBit(r, 5, 1)) << "the left tick";
  EXPECT_GT(drawn, 0);
}

TEST(Reticle, IsDrawnWithItsHotSpotOnThePointer) {
  Machine m;
  Context& cx = *m;
  MouseSetup(cx.pc);
  HostMouseMove(cx.pc, 406, 174);
  MouseShowCursor(cx.pc);
  const auto rgb = RenderScreen(cx.pc, true);
  auto white = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kScreenWidth + x) * 3;
    return rgb[i] == 0xFF && rgb[i + 1] == 0xFF && rgb[i + 2] == 0xFF;
  };
  EXPECT_FALSE(white(406, 174)) << "centre";
  EXPECT_TRUE(white(406, 169)) << "top tick, 5 rows up";
  EXPECT_TRUE(white(406, 179)) << "bottom tick";
  EXPECT_TRUE(white(400, 174)) << "left tick";
  EXPECT_TRUE(white(412, 174)) << "right tick";
  EXPECT_FALSE(white(406, 168));
}

// ---------------------------------------------------------------------------
// Driver operations

TEST(MouseDriverOperations, ResetTellsWhetherAMouseIsPresent) {
  for (bool present : {true, false}) {
    Machine m;
    Context& cx = *m;
    cx.pc.mouse.present = present;
    EXPECT_EQ(MouseReset(cx.pc), present ? -1 : 0);
  }
}

TEST(MouseDriverOperations, RangesConfineThePointerAndSetPositionMovesIt) {
  struct Case {
    int x, y;          // asked
    int wantX, wantY;  // inside x 173–639, y 0–349
  };
  const Case cases[] = {{300, 200, 300, 200}, {100, 10, 173, 10}, {700, -5, 639, 0},
                        {649, 355, 639, 349}, {173, 0, 173, 0}};
  Machine m;
  Context& cx = *m;
  SetScreenMode(cx.pc, ScreenMode::Graphics);
  MouseSetHorizontalRange(cx.pc, 173, 639);
  MouseSetVerticalRange(cx.pc, 0, 349);
  EXPECT_EQ(cx.pc.mouse.x, 173) << "the range itself moves a pointer that lies outside it";
  for (const Case& c : cases) {
    MouseSetPosition(cx.pc, c.x, c.y);
    MouseState state;
    MousePoll(cx.pc, cx.watch.mousePollMemory, state);
    EXPECT_EQ(state.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(state.y, c.wantY) << c.x << "," << c.y;
  }
  MouseSetVerticalRange(cx.pc, 100, 120);
  MouseSetPosition(cx.pc, 400, 50);
  EXPECT_EQ(cx.pc.mouse.y, 100);
}

TEST(MouseDriverOperations, ShowAndHideMakeThePointerVisibleAndInvisible) {
  Machine m;
  Context& cx = *m;
  MouseReset(cx.pc);
  EXPECT_EQ(cx.pc.mouse.showCount, -1);
  MouseShowCursor(cx.pc);
  EXPECT_EQ(cx.pc.mouse.showCount, 0);
  MouseHideCursor(cx.pc);
  EXPECT_EQ(cx.pc.mouse.showCount, -1);
}

}  // namespace
}  // namespace talvine
