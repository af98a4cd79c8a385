// The emulated display: drawing on the graphics pages, text in both modes,
// palette, pages, the rendered picture and its PNG form.
#include <gtest/gtest.h>

#include "harness.h"
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>


#ifndef TALVINE_TEST_DATA
// Default folder for the committed test pictures when the build does not define TALVINE_TEST_DATA;
// it is a relative path, so the golden test resolves it against the current working directory.
#define TALVINE_TEST_DATA "tests/data"
#endif

namespace talvine {
namespace {

using Point = std::pair<int, int>;  // x, y
using PointSet = std::set<Point>;

// A fresh Platform switched to text mode; each test builds its own, so no display state is shared
// between tests.
std::unique_ptr<Platform> TextMachine() {
  auto pc = std::make_unique<Platform>();
  SetScreenMode(*pc, ScreenMode::Text);
  return pc;
}

// Built on TextMachine, so every graphics machine has passed from text mode into graphics mode;
// the page test below expects that mode change to leave both pages blank and the standard palette
// in place.
std::unique_ptr<Platform> GraphicsMachine() {
  auto pc = TextMachine();
  SetScreenMode(*pc, ScreenMode::Graphics);
  return pc;
}

// Pixels are stored row by row, one attribute per entry: with the 640-wide screen, (3, 2) is entry
// 2 * 640 + 3 = 1283. Nothing is range-checked, so callers keep page, x and y inside the screen.
int PixelAt(const Platform& pc, int page, int x, int y) {
  return pc.display.pages[page].pixels[y * kScreenWidth + x];
}

// Every pixel of a page with a nonzero attribute.
PointSet SetPixels(const Platform& pc, int page = 0) {
  // A std::set ordered by (x, y), so comparing against an expected set ignores the order in which
  // the pixels were drawn.
  PointSet points;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (PixelAt(pc, page, x, y) != 0) points.insert({x, y});
  return points;
}

// A failed conversion is recorded against the test with the input shown, but the test carries on
// with whatever bytes were produced.
std::string Cp437(std::string_view utf8) {
  std::string bytes;
  EXPECT_TRUE(Utf8ToCp437(utf8, bytes)) << utf8;
  return bytes;
}

// Row 1–25 of the text dump, without its line end.
std::string DumpRow(const Platform& pc, int row) {
  // Rows are numbered from 1: for row 3 the loop steps past two line ends. The length runs to the
  // next line end, which is left out of the result.
  const std::string dump = TextDump(pc);
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
  return dump.substr(start, dump.find('\n', start) - start);
}

// Only trailing blanks go, so the leading spaces that carry a text's column are still compared.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Three bytes per pixel, row by row; the cast to size_t is done before multiplying. Pixel (1, 0)
// is bytes 3, 4 and 5.
std::array<std::uint8_t, 3> RgbAt(const std::vector<std::uint8_t>& rgb, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * kScreenWidth + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

using Rgb = std::array<std::uint8_t, 3>;

// ---------------------------------------------------------------------------
// Lines and boxes

TEST(DisplayLine, BresenhamPixelsBothEndsIncluded) {
  struct Case {
    int x1, y1, x2, y2;
    PointSet expected;
  };
  // Each expected set lists every pixel, both ends included. The shallow line has dx 4 and dy 2
  // and gets one pixel per column; the steep one gets one pixel per row; the diagonal steps one in
  // x and one in y each time.
  const Case cases[] = {
      {10, 10, 14, 12, {{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}}},  // shallow
      {20, 5, 22, 10, {{20, 5}, {20, 6}, {21, 7}, {21, 8}, {22, 9}, {22, 10}}},  // steep
      {30, 30, 30, 30, {{30, 30}}},                                          // a dot
      {5, 40, 9, 40, {{5, 40}, {6, 40}, {7, 40}, {8, 40}, {9, 40}}},         // horizontal
      {50, 50, 53, 47, {{50, 50}, {51, 49}, {52, 48}, {53, 47}}},            // diagonal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    auto pc = GraphicsMachine();
    DrawLine(*pc, c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(SetPixels(*pc), c.expected);
    // The starting point itself gets the attribute, not only the pixels after it.
    EXPECT_EQ(PixelAt(*pc, 0, c.x1, c.y1), 9);
    // Drawn the other way round, the same pixels: a line erases its reverse.
    auto reversed = GraphicsMachine();
    DrawLine(*reversed, c.x2, c.y2, c.x1, c.y1, 9);
    EXPECT_EQ(SetPixels(*reversed), c.expected);
  }
}

TEST(DisplayLine, BoxOutlineAgainstFilledBox) {
  auto box = GraphicsMachine();
  auto filled = GraphicsMachine();
  DrawLine(*box, 104, 53, 100, 50, 4, LineShape::Box);  // corners in either order
  DrawLine(*filled, 100, 50, 104, 53, 4, LineShape::FilledBox);

  // The expected 5 by 4 rectangle (20 pixels) and its border: two rows of 5 plus two columns of 2
  // between them, hence 14.
  PointSet rectangle, border;
  for (int y = 50; y <= 53; ++y)
    for (int x = 100; x <= 104; ++x) {
      rectangle.insert({x, y});
      if (x == 100 || x == 104 || y == 50 || y == 53) border.insert({x, y});
    }
  EXPECT_EQ(border.size(), 14u);
  EXPECT_EQ(SetPixels(*box), border);
  EXPECT_EQ(SetPixels(*filled), rectangle);
  // Pixel (102, 52) is inside the rectangle, so it tells the filled box from the outline.
  EXPECT_EQ(PixelAt(*filled, 0, 102, 52), 4);
  EXPECT_EQ(PixelAt(*box, 0, 102, 52), 0);
}

TEST(DisplayLine, ClippedAtTheScreenEdgesAndLastPointIsTheEnd) {
  struct Case {
    int x1, y1, x2, y2;
    LineShape shape;
    std::size_t count;
  };
  // The second case keeps x 630–639 and y 340–349 on screen; only its top and left edges are
  // visible, 10 pixels each, sharing the corner, so 19. The third runs across the whole width, 640
  // pixels. The fourth lies wholly off screen.
  const Case cases[] = {
      {-5, -5, 2, 1, LineShape::FilledBox, 3 * 2},      // x 0–2, y 0–1
      {630, 340, 650, 360, LineShape::Box, 10 + 10 - 1},  // two edges on screen
      {-100, 10, 800, 10, LineShape::Line, 640},
      {-20, -20, -1, -1, LineShape::FilledBox, 0},
      {-10, -10, 700, 400, LineShape::FilledBox, 640 * 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    auto pc = GraphicsMachine();
    DrawLine(*pc, c.x1, c.y1, c.x2, c.y2, 3, c.shape);
    EXPECT_EQ(SetPixels(*pc).size(), c.count);
    // The last point is the end that was asked for, even off screen, not the clipped end.
    EXPECT_EQ(pc->display.lastX, c.x2);
    EXPECT_EQ(pc->display.lastY, c.y2);
  }
}

TEST(DisplayLine, DrawingInTextModeDoesNothing) {
  auto pc = TextMachine();
  // A copy of the pages taken before drawing; only page 0's pixels are compared afterwards.
  const auto before = pc->display.pages;
  DrawLine(*pc, 0, 0, 639, 349, 15, LineShape::FilledBox);
  PlotPoint(*pc, 5, 5, 15);
  DrawCircle(*pc, 100, 100, 20, 15);
  EXPECT_TRUE(before[0].pixels == pc->display.pages[0].pixels);
  // Row 1 of the dump stays blank, so drawing wrote no characters either.
  EXPECT_EQ(Trimmed(DumpRow(*pc, 1)), "");
}

// ---------------------------------------------------------------------------
// Points and circles

TEST(DisplayPoint, RelativePointsFollowTheLastPointDrawn) {
  // Tracing the last point: 100,100; +5,-3 gives 105,97; the line ends at 200,150, so +1,+1 gives
  // 201,151; the circle leaves its centre 300,100, so +0,+2 gives 300,102; the off-screen point
  // leaves -3,10, so +5,+0 gives 2,10.
  auto pc = GraphicsMachine();
  PlotPoint(*pc, 100, 100, 2);
  PlotPoint(*pc, 5, -3, 2, true);
  // Attribute-0 pixels do not count as set, so this line adds nothing to the expected set.
  DrawLine(*pc, 10, 10, 200, 150, 0);  // attribute 0: only moves the last point
  PlotPoint(*pc, 1, 1, 2, true);
  DrawCircle(*pc, 300, 100, 0, 0);
  PlotPoint(*pc, 0, 2, 2, true);
  PlotPoint(*pc, -3, 10, 2);  // off screen: nothing drawn, but it is the last point
  PlotPoint(*pc, 5, 0, 2, true);
  EXPECT_EQ(SetPixels(*pc),
            (PointSet{{100, 100}, {105, 97}, {201, 151}, {300, 102}, {2, 10}}));
}

TEST(DisplayCircle, EllipseRadiiExtremesSymmetryAndClosure) {
  struct Case {
    int cx, cy, r;
    float aspect;
    int rx, ry;  // expected radii across and down
  };
  // The expected radii follow from r and the aspect: below 1 the horizontal radius is r and the
  // vertical one is r times the aspect, rounded (233 * 0.745 = 173.585 gives 174); above 1 the
  // vertical radius is r and the horizontal one is r divided by the aspect (10 / 2 = 5).
  const Case cases[] = {
      {406, 174, 233, 0.745f, 233, 174},  // the chart horizon
      {320, 175, 10, 2.0f, 5, 10},
      {100, 100, 20, 0.5f, 20, 10},
      {200, 200, 30, 1.0f, 30, 30},
      {300, 100, 40, 0.1f, 40, 4},  // very flat: still closed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " aspect " << c.aspect);
    auto pc = GraphicsMachine();
    DrawCircle(*pc, c.cx, c.cy, c.r, 8, c.aspect);
    const PointSet points = SetPixels(*pc);
    ASSERT_FALSE(points.empty());
    // The bounding box of the drawn pixels, which must reach exactly the expected radii on each
    // side.
    int minX = kScreenWidth, maxX = -1, minY = kScreenHeight, maxY = -1;
    for (auto [x, y] : points) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, c.cx - c.rx);
    EXPECT_EQ(maxX, c.cx + c.rx);
    EXPECT_EQ(minY, c.cy - c.ry);
    EXPECT_EQ(maxY, c.cy + c.ry);
    // The four ends of the axes must be drawn, not merely approached.
    for (Point p : {Point{c.cx - c.rx, c.cy}, Point{c.cx + c.rx, c.cy},
                    Point{c.cx, c.cy - c.ry}, Point{c.cx, c.cy + c.ry}})
      EXPECT_TRUE(points.count(p)) << p.first << "," << p.second;
    // Each pixel needs its mirror images across the vertical and horizontal lines through the
    // centre, and at least two of its eight neighbours set, so the curve has no gap even at aspect
    // 0.1.
    for (auto [x, y] : points) {
      EXPECT_TRUE(points.count({2 * c.cx - x, y}) && points.count({x, 2 * c.cy - y}))
          << "not mirrored: " << x << "," << y;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && points.count({x + dx, y + dy});
      EXPECT_GE(neighbours, 2) << "gap next to " << x << "," << y;
    }
    // After a circle the last point is its centre.
    EXPECT_EQ(pc->display.lastX, c.cx);
    EXPECT_EQ(pc->display.lastY, c.cy);
  }
}

TEST(DisplayCircle, SmallestRingsAndClipping) {
  auto ring = GraphicsMachine();
  // Radius 1 gives the four axis neighbours and no diagonals; radius 0 gives only the centre.
  DrawCircle(*ring, 50, 60, 1, 5);
  EXPECT_EQ(SetPixels(*ring), (PointSet{{49, 60}, {51, 60}, {50, 59}, {50, 61}}));

  auto dot = GraphicsMachine();
  DrawCircle(*dot, 50, 60, 0, 5);
  EXPECT_EQ(SetPixels(*dot), (PointSet{{50, 60}}));

  // Centred on a corner: only the quarter on the screen, nothing written outside.
  auto corner = GraphicsMachine();
  // Only pixels with x ≥ 629 and y ≥ 339 may appear; page 1 staying empty shows that clipped
  // pixels are not written into the memory after page 0.
  DrawCircle(*corner, 639, 349, 10, 5);
  const PointSet points = SetPixels(*corner);
  EXPECT_TRUE(points.count({629, 349}));
  EXPECT_TRUE(points.count({639, 339}));
  for (auto [x, y] : points) EXPECT_TRUE(x >= 629 && y >= 339);
  EXPECT_TRUE(SetPixels(*corner, 1).empty());
}

// ---------------------------------------------------------------------------
// Pages and modes

TEST(DisplayPages, CopyPageCopiesPixelsAndCharacters) {
  auto pc = GraphicsMachine();
  // The two page arguments are the active page, which receives drawing, then the shown page, as
  // the checks after the mode changes below confirm.
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 0);
  DrawLine(*pc, 300, 20, 400, 90, 14);
  SetTextCursor(*pc, 10, 20);
  WriteText(*pc, "Copie");
  EXPECT_TRUE(SetPixels(*pc, 0).empty());
  EXPECT_EQ(Trimmed(DumpRow(*pc, 10)), "");  // page 0 is on the screen

  // Copies page 1 onto page 0, the shown page, which now holds both the pixels and the characters.
  CopyPage(*pc, 1, 0);
  EXPECT_TRUE(pc->display.pages[0].pixels == pc->display.pages[1].pixels);
  EXPECT_TRUE(pc->display.pages[0].chars == pc->display.pages[1].chars);
  // Row 10, column 20: 19 blanks, then the text.
  EXPECT_EQ(Trimmed(DumpRow(*pc, 10)), std::string(19, ' ') + "Copie");
}

TEST(DisplayPages, PageChangeKeepsEverythingModeChangeClearsAndResetsPalette) {
  auto pc = GraphicsMachine();
  // The line lies on pixel row 0 and X goes to text row 2, column 1, which is chars index 1 * 80 +
  // 0, that is kTextColumns.
  DrawLine(*pc, 0, 0, 20, 0, 6);
  SetTextCursor(*pc, 2, 1);
  WriteText(*pc, "X");
  SetPaletteEntry(*pc, 6, 36);

  // Changing only the pages within graphics mode keeps pixels, characters and palette.
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 1);
  SetScreenMode(*pc, ScreenMode::Graphics, 0, 0);
  EXPECT_EQ(SetPixels(*pc).count({10, 0}), 1u);
  EXPECT_EQ(pc->display.pages[0].chars[kTextColumns], 'X');
  EXPECT_EQ(pc->display.palette[6], 36);

  // Going through text mode and back clears both pages and their characters and restores the
  // standard palette, while the new mode still takes the pages it is given.
  SetScreenMode(*pc, ScreenMode::Text);
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 0);
  EXPECT_TRUE(SetPixels(*pc, 0).empty());
  EXPECT_TRUE(SetPixels(*pc, 1).empty());
  EXPECT_EQ(pc->display.pages[0].chars[kTextColumns], 0);
  EXPECT_EQ(pc->display.palette, kStandardPalette);
  EXPECT_EQ(pc->display.activePage, 1);
  EXPECT_EQ(pc->display.visiblePage, 0);
}

TEST(DisplayPages, ClearScreenClearsOnlyTheActivePage) {
  auto pc = GraphicsMachine();
  // Page 0 is filled, then copied onto page 1; with page 1 made active, ClearScreen must empty
  // page 1 alone and send the cursor to row 1, column 1.
  DrawLine(*pc, 0, 0, 639, 349, 7, LineShape::FilledBox);
  CopyPage(*pc, 0, 1);
  SetTextCursor(*pc, 12, 40);
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 0);
  ClearScreen(*pc);
  EXPECT_TRUE(SetPixels(*pc, 1).empty());
  EXPECT_EQ(SetPixels(*pc, 0).size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight));
  EXPECT_EQ(pc->display.cursorRow, 1);
  EXPECT_EQ(pc->display.cursorColumn, 1);

  auto text = TextMachine();
  WriteText(*text, "effacer");
  // In text mode a clear fills the cells with the current background, here 1.
  SetTextColour(*text, 14, 1);
  ClearScreen(*text);
  EXPECT_EQ(Trimmed(DumpRow(*text, 1)), "");
  EXPECT_EQ(text->display.text[0].background, 1);
}

TEST(DisplayPages, EveryVisibleChangeIsCounted) {
  auto pc = GraphicsMachine();
  // Each operation must raise the change counter; the first shows another page and then page 0
  // again, which is also a visible change.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"SetScreenMode", [&] {
         SetScreenMode(*pc, ScreenMode::Graphics, 0, 1);  // another page shown, then back
         SetScreenMode(*pc, ScreenMode::Graphics, 0, 0);
       }},
      {"ClearScreen", [&] { ClearScreen(*pc); }},
      {"WriteText", [&] { WriteText(*pc, "a"); }},
      {"line end", [&] { WriteText(*pc, "", true); }},
      {"DrawLine", [&] { DrawLine(*pc, 1, 1, 5, 5, 3); }},
      {"PlotPoint", [&] { PlotPoint(*pc, 1, 1, 3); }},
      {"DrawCircle", [&] { DrawCircle(*pc, 50, 50, 5, 3); }},
      {"SetPaletteEntry", [&] { SetPaletteEntry(*pc, 3, 9); }},
      {"ResetPalette", [&] { ResetPalette(*pc); }},
      {"CopyPage", [&] { CopyPage(*pc, 1, 0); }},
  };
  for (const auto& [name, operation] : operations) {
    const std::uint64_t before = pc->display.changes;
    operation();
    EXPECT_GT(pc->display.changes, before) << name;
  }
}

TEST(DisplayPages, DrawingOnTheHiddenPageChangesNothingSeen) {
  auto pc = GraphicsMachine();
  // Page 1 is active while page 0 is shown, so everything below writes only to the hidden page,
  // and selecting the same mode and pages again leaves the counter alone.
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 0);
  const std::uint64_t before = pc->display.changes;
  ClearScreen(*pc);
  WriteText(*pc, "a", true);
  DrawLine(*pc, 1, 1, 5, 5, 3);
  PlotPoint(*pc, 1, 1, 3);
  DrawCircle(*pc, 50, 50, 5, 3);
  // Copies page 0 onto hidden page 1, so it is not counted.
  CopyPage(*pc, 0, 1);
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 0);
  EXPECT_EQ(pc->display.changes, before);
  CopyPage(*pc, 1, 0);
  EXPECT_GT(pc->display.changes, before) << "copying onto the shown page is seen";
}

// ---------------------------------------------------------------------------
// Text in graphics

TEST(DisplayGraphicsText, CellIsPaintedWholeAndShowsInTheDump) {
  auto pc = GraphicsMachine();
  // A blue background (attribute 1) fills the screen so the test can see whether the character
  // cell overwrites it.
  DrawLine(*pc, 0, 0, 639, 349, 1, LineShape::FilledBox);
  SetTextColour(*pc, 10);
  SetTextCursor(*pc, 3, 5);
  WriteText(*pc, "A");

  // Row and column are counted from 1, so row 3, column 5 is cell (4, 2): with 8 by 14 cells that
  // is x0 = 32, y0 = 28.
  const int x0 = 4 * kCellWidth, y0 = 2 * kCellHeight;
  int glyphPixels = 0;
  for (int r = 0; r < kCellHeight; ++r)
    for (int c = 0; c < kCellWidth; ++c) {
      // The leftmost column of a font row is its high bit, so 0x80 >> c picks column c. Unlit
      // pixels become 0, not the blue underneath: the whole cell is painted.
      const bool ink = kFont8x14['A'][r] & (0x80 >> c);
      glyphPixels += ink;
      EXPECT_EQ(PixelAt(*pc, 0, x0 + c, y0 + r), ink ? 10 : 0) << "cell pixel " << c << "," << r;
    }
  // Guards against an empty glyph, which would let the loop above pass trivially.
  EXPECT_GT(glyphPixels, 10);
  EXPECT_EQ(PixelAt(*pc, 0, x0 - 1, y0), 1);  // the neighbours keep their colour
  EXPECT_EQ(PixelAt(*pc, 0, x0 + kCellWidth, y0 + kCellHeight), 1);
  // The character shows in the dump at column 5 with 75 blanks after it, 80 columns in all, and
  // the cursor moves on to column 6.
  EXPECT_EQ(DumpRow(*pc, 3), "    A" + std::string(75, ' '));
  EXPECT_EQ(pc->display.cursorColumn, 6);
}

TEST(DisplayGraphicsText, FilledBoxBlanksOnlyTheCellsItCoversWhole) {
  struct Case {
    int x1, y1, x2, y2;
    bool blanked;
  };
  // The cell of row 3, column 5 spans x 32–39, y 28–41.
  const Case cases[] = {
      {32, 28, 39, 41, true},     // exactly the cell
      {0, 0, 639, 349, true},     // the whole screen
      {39, 41, 32, 28, true},     // corners given the other way round
      {32, 28, 39, 40, false},    // one pixel row short
      {33, 20, 100, 60, false},   // one pixel column short
      {0, 0, 31, 349, false},     // beside it
      {0, 0, 35, 349, false},     // its left half
  };
  // A filled box blanks the character in the dump only when it covers all 8 by 14 pixels of the
  // cell; partial cover leaves it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    auto pc = GraphicsMachine();
    SetTextCursor(*pc, 3, 5);
    WriteText(*pc, "A");
    DrawLine(*pc, c.x1, c.y1, c.x2, c.y2, 2, LineShape::FilledBox);
    EXPECT_EQ(Trimmed(DumpRow(*pc, 3)), c.blanked ? "" : "    A");
  }
}

TEST(DisplayGraphicsText, WritesOnTheActivePageWhileAnotherIsShown) {
  auto pc = GraphicsMachine();
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 0);
  // Text goes to active page 1; the dump follows the shown page, so it stays blank until page 1 is
  // shown, and page 0's pixels are untouched.
  WriteText(*pc, Cp437("é°µ±"));
  EXPECT_EQ(Trimmed(DumpRow(*pc, 1)), "");
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 1);
  EXPECT_EQ(Trimmed(DumpRow(*pc, 1)), "é°µ±");
  EXPECT_TRUE(SetPixels(*pc, 0).empty());
}

// ---------------------------------------------------------------------------
// Cursor, wrapping and scrolling

TEST(DisplayTextCursor, WrapAfterColumn80AndLineEnds) {
  struct Case {
    const char* name;
    int row, column;
    int length;  // characters written
    bool lineEnd;
    int endRow, endColumn;
    bool pending;
  };
  // Tracing the second case: from column 79, x goes to 79, x to 80 with the wrap left pending, and
  // the third x wraps to row 6, column 1, leaving the cursor at column 2. In the third case the
  // line end takes up the pending wrap, so only one row is advanced.
  const Case cases[] = {
      {"fills column 80: stays pending", 5, 79, 2, false, 5, 80, true},
      {"next character wraps", 5, 79, 3, false, 6, 2, false},
      {"80 characters then a line end: one row", 5, 1, 80, true, 6, 1, false},
      {"line end inside a row", 5, 1, 10, true, 6, 1, false},
      {"line end alone", 5, 30, 0, true, 6, 1, false},
      {"row 25 column 80: pending, no scroll yet", 25, 80, 1, false, 25, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = TextMachine();
    SetTextCursor(*pc, c.row, c.column);
    WriteText(*pc, std::string(c.length, 'x'), c.lineEnd);
    EXPECT_EQ(pc->display.cursorRow, c.endRow);
    EXPECT_EQ(pc->display.cursorColumn, c.endColumn);
    EXPECT_EQ(pc->display.pendingWrap, c.pending);
  }

  // The wrapped output itself: a and b end row 1, and c starts row 2.
  auto pc = TextMachine();
  SetTextCursor(*pc, 1, 79);
  WriteText(*pc, "abc");
  EXPECT_EQ(DumpRow(*pc, 1), std::string(78, ' ') + "ab");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 2)), "c");
}

TEST(DisplayTextCursor, OutOfRangePositionsAreClampedAndClearThePendingWrap) {
  auto pc = TextMachine();
  // Filling column 80 leaves the wrap pending; any cursor move clears it, and out-of-range rows
  // and columns are held to 1–25 and 1–80.
  SetTextCursor(*pc, 1, 80);
  WriteText(*pc, "z");
  ASSERT_TRUE(pc->display.pendingWrap);
  SetTextCursor(*pc, 0, 200);
  EXPECT_FALSE(pc->display.pendingWrap);
  EXPECT_EQ(pc->display.cursorRow, 1);
  EXPECT_EQ(pc->display.cursorColumn, 80);
  SetTextCursor(*pc, 99, -4);
  EXPECT_EQ(pc->display.cursorRow, 25);
  EXPECT_EQ(pc->display.cursorColumn, 1);
}

TEST(DisplayScroll, TextModeScrollsUpWithABlankRowInTheBackground) {
  auto pc = TextMachine();
  // The line end on row 25 scrolls everything up by one row: row 2's text reaches row 1, the last
  // text reaches row 24 in foreground 14, and the new row 25 is blank in the current background 1.
  WriteText(*pc, "premiere", true);
  WriteText(*pc, "deuxieme");
  SetTextColour(*pc, 14, 1);
  SetTextCursor(*pc, 25, 1);
  WriteText(*pc, "derniere", true);
  EXPECT_EQ(Trimmed(DumpRow(*pc, 1)), "deuxieme");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 24)), "derniere");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 25)), "");
  EXPECT_EQ(pc->display.text[24 * kTextColumns].background, 1);
  EXPECT_EQ(pc->display.text[23 * kTextColumns].foreground, 14);
  EXPECT_EQ(pc->display.cursorRow, 25);
  EXPECT_EQ(pc->display.cursorColumn, 1);

  // A character after a full row 25 scrolls too.
  SetTextCursor(*pc, 25, 80);
  // y fills column 80 with the wrap pending; z then wraps past row 25, so a second scroll moves y
  // up to row 24.
  WriteText(*pc, "yz");
  EXPECT_EQ(DumpRow(*pc, 24), std::string(79, ' ') + "y");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 25)), "z");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 23)), "derniere");
}

TEST(DisplayScroll, GraphicsScrollMovesPixelsAndCharactersOfTheActivePage) {
  auto pc = GraphicsMachine();
  // With 14-pixel rows, y 20 falls in text row 2 (pixels 14–27) and y 349 in row 25 (pixels
  // 336–349).
  PlotPoint(*pc, 5, 20, 12);    // in text row 2
  PlotPoint(*pc, 600, 349, 12);  // in text row 25
  SetTextCursor(*pc, 2, 10);
  WriteText(*pc, "haut");
  SetTextCursor(*pc, 25, 3);
  WriteText(*pc, "bas");
  // Attribute 0 draws nothing; the line is there only to move the last point.
  DrawLine(*pc, 0, 0, 639, 349, 0);  // keeps the characters
  SetTextCursor(*pc, 25, 80);
  // A line end on row 25 scrolls the active page: pixels move up by one cell height (20 to 6),
  // characters move up a row, and the bottom cell row is cleared to 0.
  WriteText(*pc, "", true);

  EXPECT_EQ(Trimmed(DumpRow(*pc, 1)), std::string(9, ' ') + "haut");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 24)), "  bas");
  EXPECT_EQ(Trimmed(DumpRow(*pc, 25)), "");
  EXPECT_EQ(PixelAt(*pc, 0, 5, 20 - kCellHeight), 12);
  EXPECT_EQ(PixelAt(*pc, 0, 5, 20), 0);
  EXPECT_EQ(PixelAt(*pc, 0, 600, 349 - kCellHeight), 12);
  for (int y = kScreenHeight - kCellHeight; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(PixelAt(*pc, 0, x, y), 0) << x << "," << y;
  EXPECT_EQ(pc->display.cursorRow, 25);
}

// ---------------------------------------------------------------------------
// Palette and the rendered screen

TEST(DisplayPalette, DisplayColoursToRgb) {
  struct Case {
    int colour;
    Rgb rgb;
  };
  // Each colour value sets each channel to one of four levels, 0, 0x55, 0xAA or 0xFF; 20 and 24
  // are the cases with two channels at different levels.
  const Case cases[] = {
      {0, {0x00, 0x00, 0x00}},  {1, {0x00, 0x00, 0xAA}},  {4, {0xAA, 0x00, 0x00}},
      {7, {0xAA, 0xAA, 0xAA}},  {20, {0xAA, 0x55, 0x00}}, {24, {0x00, 0x55, 0x55}},
      {36, {0xFF, 0x00, 0x00}}, {56, {0x55, 0x55, 0x55}}, {57, {0x55, 0x55, 0xFF}},
      {62, {0xFF, 0xFF, 0x55}}, {63, {0xFF, 0xFF, 0xFF}},
  };
  // DisplayColourRgb takes the display colour value itself; palette entries pass through it when
  // the screen is rendered.
  for (const Case& c : cases) EXPECT_EQ(DisplayColourRgb(c.colour), c.rgb) << c.colour;
}

TEST(DisplayPalette, RenderedThroughThePaletteOnBothPages) {
  // Attribute 6 goes through the standard palette to colour 20 (AA, 55, 00) and attribute 8 to 56
  // (55, 55, 55), while an unset pixel shows palette entry 0.
  auto pc = GraphicsMachine();
  PlotPoint(*pc, 10, 10, 6);
  PlotPoint(*pc, 11, 10, 8);
  CopyPage(*pc, 0, 1);
  auto rgb = RenderScreen(*pc);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
  EXPECT_EQ(RgbAt(rgb, 10, 10), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(RgbAt(rgb, 11, 10), (Rgb{0x55, 0x55, 0x55}));
  EXPECT_EQ(RgbAt(rgb, 12, 10), (Rgb{0, 0, 0}));

  // Entry 0 now maps to 24 and entry 6 to 63. Page 1, a copy of page 0, is shown through the same
  // palette.
  SetPaletteEntry(*pc, 0, 24);
  SetPaletteEntry(*pc, 6, 63);
  SetScreenMode(*pc, ScreenMode::Graphics, 1, 1);  // the palette holds for both pages
  rgb = RenderScreen(*pc);
  EXPECT_EQ(RgbAt(rgb, 10, 10), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(RgbAt(rgb, 12, 10), (Rgb{0x00, 0x55, 0x55}));

  ResetPalette(*pc);
  rgb = RenderScreen(*pc);
  EXPECT_EQ(RgbAt(rgb, 10, 10), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(RgbAt(rgb, 12, 10), (Rgb{0, 0, 0}));
}

TEST(DisplayPalette, TextModeCellsInForegroundOnBackground) {
  auto pc = TextMachine();
  // The cell at row 2, column 3 spans x 16–23 and y 14–27; x + 3, y + 6 is a pixel well inside it.
  SetTextColour(*pc, 14, 1);
  SetTextCursor(*pc, 2, 3);
  WriteText(*pc, "\xDB\x20");  // a full block, then a blank
  const auto rgb = RenderScreen(*pc);
  const int x = 2 * kCellWidth, y = kCellHeight;
  EXPECT_EQ(RgbAt(rgb, x + 3, y + 6), (Rgb{0xFF, 0xFF, 0x55}));  // block: foreground
  EXPECT_EQ(RgbAt(rgb, x + kCellWidth + 3, y + 6), (Rgb{0x00, 0x00, 0xAA}));  // blank: background
  // A cell never written renders black, whatever the current colours.
  EXPECT_EQ(RgbAt(rgb, 0, 0), (Rgb{0, 0, 0}));
}

TEST(DisplayPointer, DrawnWithScreenAndCursorMasksWhenShown) {
  auto pc = GraphicsMachine();
  DrawLine(*pc, 0, 0, 639, 349, 1, LineShape::FilledBox);  // blue
  MouseDriver& m = pc->mouse;
  // The shape holds 16 screen-mask rows and then 16 cursor-mask rows, with column 0 as each row's
  // high bit. A screen pixel is ANDed with the first mask and then XORed with the second.
  m.shape.fill(0xFFFF);              // screen mask: keep the screen…
  m.shape[0] = m.shape[1] = 0x3FFF;  // …except the first two columns of rows 0 and 1
  std::fill(m.shape.begin() + 16, m.shape.end(), 0);
  m.shape[16 + 0] = 0x8000;  // row 0, column 0: white on the cleared pixel
  m.shape[16 + 2] = 0x8000;  // row 2, column 0: the screen inverted
  m.x = 100, m.y = 50, m.hotSpotX = 1, m.hotSpotY = 1;

  const Rgb blue{0x00, 0x00, 0xAA}, white{0xFF, 0xFF, 0xFF}, black{0, 0, 0};
  // Attribute 1 XORed with 15 gives 14, looked up through the standard palette.
  const Rgb inverted = DisplayColourRgb(kStandardPalette[1 ^ 15]);
  struct Case {
    int x, y;
    Rgb shown;
  };
  // The hot spot (1, 1) sits at 100, 50, so the shape's top-left is 99, 49. Row 0 column 0 is
  // cleared then set (white), the other cleared pixels are black, row 2 column 0 is kept and
  // inverted, and the pixels just outside stay blue.
  const Case cases[] = {
      {99, 49, white}, {100, 49, black}, {99, 50, black}, {100, 50, black},
      {99, 51, inverted}, {101, 49, blue}, {98, 49, blue}, {99, 48, blue},
  };

  // A showCount of 0 shows the pointer, -1 hides it, and the false argument leaves it out whatever
  // the count.
  m.showCount = 0;
  const auto shown = RenderScreen(*pc);
  for (const Case& c : cases) EXPECT_EQ(RgbAt(shown, c.x, c.y), c.shown) << c.x << "," << c.y;

  const auto withoutPointer = RenderScreen(*pc, false);
  m.showCount = -1;
  const auto hidden = RenderScreen(*pc);
  for (const auto* rgb : {&withoutPointer, &hidden})
    for (const Case& c : cases) EXPECT_EQ(RgbAt(*rgb, c.x, c.y), blue) << c.x << "," << c.y;
  // The pointer exists only in the rendered picture; the page's pixels are all still blue.
  EXPECT_EQ(SetPixels(*pc).size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight));

  // Clipped at the corner.
  m.showCount = 0;
  // With hot spot 0, 0 at the corner, only row 0 column 0 is on the screen, and it shows white.
  m.x = 639, m.y = 349, m.hotSpotX = 0, m.hotSpotY = 0;
  EXPECT_EQ(RgbAt(RenderScreen(*pc), 639, 349), white);
}

TEST(DisplayTextDump, TwentyFiveRowsOfEightyCharactersInUtf8) {
  auto pc = TextMachine();
  // The four characters fill columns 77–80 of row 4; the dump gives them in UTF-8, so the row is
  // longer in bytes than 80.
  SetTextCursor(*pc, 4, 77);
  WriteText(*pc, Cp437("é°µ±"));
  const std::string dump = TextDump(*pc);
  // Every row, the last one included, ends with a line end.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  EXPECT_EQ(dump.back(), '\n');
  EXPECT_EQ(DumpRow(*pc, 4), std::string(76, ' ') + "é°µ±");
  EXPECT_EQ(DumpRow(*pc, 25), std::string(80, ' '));

  auto graphics = GraphicsMachine();  // never-written cells hold 0: blanks
  EXPECT_EQ(TextDump(*graphics), TextDump(*TextMachine()));
}

// ---------------------------------------------------------------------------
// PNG

// Decodes an 8-bit RGB PNG; empty when it cannot be read.
std::vector<std::uint8_t> ReadPng(const std::string& path, int& width, int& height) {
  // With the simplified libpng API the version is set before reading begins; format is set to RGB
  // before PNG_IMAGE_SIZE so the buffer fits the converted pixels; a row stride of 0 means rows
  // packed back to back. On failure width and height are left as they were.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

TEST(DisplayPng, WritesWhatItIsGivenAndReportsFailures) {
  const int w = 3, h = 2;
  // Six pixels, 3 by 2, at three bytes each: 18 bytes.
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 250, 0, 9, 0, 0, 0, 255, 255, 255, 7, 8, 9, 0, 128, 0};
  const auto path = (std::filesystem::temp_directory_path() / "talvine_display_roundtrip.png").string();
  ASSERT_TRUE(WritePng(path, rgb, w, h));
  int rw = 0, rh = 0;
  EXPECT_EQ(ReadPng(path, rw, rh), rgb);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  std::filesystem::remove(path);

  EXPECT_FALSE(WritePng("/nonexistent-talvine-dir/x.png", rgb, w, h));
  // A width of 4 needs 24 bytes against the 18 given; both failing writes must leave no file at
  // the path removed above.
  EXPECT_FALSE(WritePng(path, rgb, w + 1, h));  // too few bytes for the size
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A small fixed scene against the committed picture.
TEST(DisplayGolden, SceneMatchesTheCommittedPicture) {
  // A scene using lines, boxes, text in two colours, ellipses and palette changes, rendered and
  // compared byte for byte.
  auto pc = GraphicsMachine();
  DrawLine(*pc, 161, 0, 639, 349, 1, LineShape::FilledBox);
  DrawLine(*pc, 0, 0, 160, 349, 4, LineShape::Box);
  DrawLine(*pc, 0, 28, 160, 28, 4);
  SetTextColour(*pc, 10);
  SetTextCursor(*pc, 2, 3);
  WriteText(*pc, Cp437("TALVINE é°µ±"));
  SetTextColour(*pc, 15);
  SetTextCursor(*pc, 13, 45);
  WriteText(*pc, Cp437("TALVINE é°µ±"));
  DrawCircle(*pc, 406, 174, 233, 8, 0.745f);
  DrawCircle(*pc, 80, 200, 40, 13, 1.5f);
  DrawLine(*pc, 200, 330, 620, 20, 14);
  PlotPoint(*pc, 300, 100, 15);
  SetPaletteEntry(*pc, 8, 20);
  SetPaletteEntry(*pc, 0, 24);
  const auto rgb = RenderScreen(*pc);

  const std::filesystem::path golden =
      std::filesystem::path(TALVINE_TEST_DATA) / "golden" / "display_scene.png";
  // When no golden picture exists, the scene is written as one and the test fails, so a new
  // picture is never accepted silently.
  if (!std::filesystem::exists(golden)) {
    std::filesystem::create_directories(golden.parent_path());
    ASSERT_TRUE(WritePng(golden.string(), rgb, kScreenWidth, kScreenHeight));
    FAIL() << "No golden picture yet: wrote " << golden
           << "; look at it and commit it if it is right.";
  }
  int w = 0, h = 0;
  const auto expected = ReadPng(golden.string(), w, h);
  ASSERT_FALSE(expected.empty()) << "cannot read " << golden;
  ASSERT_EQ(w, kScreenWidth);
  ASSERT_EQ(h, kScreenHeight);
  // Both pictures have the same size here, so pixels are compared three bytes at a time; the
  // picture drawn is saved in the current directory to be compared by eye.
  if (rgb != expected) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      differing += !std::equal(&rgb[i], &rgb[i] + 3, &expected[i]);
    const auto actual = std::filesystem::current_path() / "display_scene-ACTUAL.png";
    WritePng(actual.string(), rgb, kScreenWidth, kScreenHeight);
    FAIL() << differing << " pixels differ from " << golden << "; the picture drawn is in "
           << actual;
  }
}

}  // namespace
}  // namespace talvine
