// The window's picture: the rows that changed since the last frame, and those
// rows in the window's pixels, which must be the colours RenderScreen gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frontend/frame.h"
#include "harness.h"

namespace talvine {
namespace {

// A screen with something in every colour: the chart's frame and stars, the
// panel's text, the pointer shown over it.
void DrawSomething(Platform& pc, bool text) {
  if (text) {
    SetScreenMode(pc, ScreenMode::Text);
    for (int colour = 0; colour < 16; ++colour) {
      SetTextColour(pc, colour, colour % 8);
      WriteText(pc, "TALVINE \x82t\x82 ", colour % 3 == 0);
    }
    return;
  }
  SetScreenMode(pc, ScreenMode::Graphics, 0, 0);
  for (int attribute = 0; attribute < 16; ++attribute)
    DrawLine(pc, 10 + 30 * attribute, 5, 30 + 30 * attribute, 340, attribute, LineShape::FilledBox);
  SetTextColour(pc, 14);
  SetTextCursor(pc, 3, 2);
  WriteText(pc, "H.locale: 21:05:09");
  SetPaletteEntry(pc, 4, 36);
  MouseDriver& m = pc.mouse;
  m.present = true;
  m.showCount = 0;
  m.x = 300;
  m.y = 100;
}

TEST(FramePicture, ConvertedRowsShowTheColoursOfTheRenderedScreenAtEveryScale) {
  for (const bool text : {true, false}) {
    test::Machine machine;
    Platform& pc = machine.cx->pc;
    DrawSomething(pc, text);
    const std::vector<std::uint8_t> rgb = RenderScreen(pc, true);
    auto attributes = std::make_unique<ScreenAttributes>();
    ShownAttributes(pc, true, *attributes);
    const auto words = PaletteWords(pc.display.palette);
    const struct {
      int scaleX, scaleY;
    } scales[] = {{1, 1}, {1, 2}, {2, 3}};
    for (const auto& scale : scales) {
      SCOPED_TRACE(::testing::Message() << (text ? "text" : "graphics") << " at " << scale.scaleX
                                        << " × " << scale.scaleY);
      const int width = kScreenWidth * scale.scaleX;
      const int pitch = width * 4 + 12;  // rows may be padded
      std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * kScreenHeight * scale.scaleY, 0xEE);
      ConvertRows(*attributes, words, {0, kScreenHeight}, scale.scaleX, scale.scaleY, out.data(), pitch);
      long wrong = 0;
      for (int y = 0; y < kScreenHeight * scale.scaleY && wrong < 5; ++y)
        for (int x = 0; x < width && wrong < 5; ++x) {
          std::uint32_t word;
          std::memcpy(&word, &out[static_cast<std::size_t>(y) * pitch + x * 4], 4);
          const std::size_t i = (static_cast<std::size_t>(y / scale.scaleY) * kScreenWidth +
                                 x / scale.scaleX) * 3;
          const std::uint32_t want =
              std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
          if (word != want) {
            ++wrong;
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << word << " not " << want;
          }
        }
      // The padding past each row is left alone.
      EXPECT_EQ(out[static_cast<std::size_t>(width) * 4], 0xEE);
    }
  }
}

TEST(FramePicture, OnlyTheRowsThatChangedAreTaken) {
  test::Machine machine;
  Platform& pc = machine.cx->pc;
  DrawSomething(pc, false);
  auto now = std::make_unique<ScreenAttributes>();
  auto shown = std::make_unique<ShownFrame>();
  auto take = [&] {
    ShownAttributes(pc, true, *now);
    std::vector<std::pair<int, int>> runs;
    for (const RowRun& r : TakeChangedRows(*now, pc.display.palette, *shown)) runs.emplace_back(r.first, r.end);
    return runs;
  };
  using Runs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(take(), (Runs{{0, kScreenHeight}})) << "the first picture is taken whole";
  EXPECT_EQ(take(), Runs{}) << "nothing changed";

  // The panel's clock (text row 3: pixel rows 28–41) and one star.
  SetTextCursor(pc, 3, 2);
  WriteText(pc, "H.locale: 21:05:10");
  PlotPoint(pc, 400, 200, 15);
  const Runs clock = take();
  ASSERT_EQ(clock.size(), 2u);
  EXPECT_GE(clock[0].first, 28);  // rows of the glyphs that differ, within the text row
  EXPECT_LE(clock[0].second, 42);
  EXPECT_LT(clock[0].first, clock[0].second);
  EXPECT_EQ(clock[1], std::make_pair(200, 201));
  EXPECT_EQ(shown->attributes, *now) << "the picture taken is the one shown";

  // Drawing on the hidden page shows nothing new.
  SetScreenMode(pc, ScreenMode::Graphics, 1, 0);
  PlotPoint(pc, 10, 10, 15);
  EXPECT_EQ(take(), Runs{});

  // The pointer moved down by one row: rows from its old top to its new bottom.
  pc.mouse.y += 1;
  const Runs moved = take();
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front().first, 100 - pc.mouse.hotSpotY);
  EXPECT_LE(moved.back().second, 101 - pc.mouse.hotSpotY + 16);

  // A new palette colours every row again, as does the last row alone.
  SetPaletteEntry(pc, 4, 4);
  EXPECT_EQ(take(), (Runs{{0, kScreenHeight}}));
  SetScreenMode(pc, ScreenMode::Graphics, 0, 0);
  SetPaletteEntry(pc, 4, 4);
  take();
  PlotPoint(pc, 639, 349, 9);
  PlotPoint(pc, 0, 0, 9);
  EXPECT_EQ(take(), (Runs{{0, 1}, {349, 350}}));
}

}  // namespace
}  // namespace talvine
