// The EGA-class display: text mode 80 × 25 cells, graphics 640 × 350 pixels
// in 16 attributes on two pages, a 16-entry palette into 64 colours, and
// the picture the observer sees (RGB, PNG).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include <utility>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace talvine {

// Attribute → display colour at power-on and after a reset:
//   attr    0  1  2  3  4  5  6   7  8   9   10  11  12  13  14  15
//   colour  0  1  2  3  4  5  20  7  56  57  58  59  60  61  62  63
// (attribute 6 shows brown, 20, rather than dark yellow, 6).
const std::array<std::uint8_t, 16> kStandardPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                       56, 57, 58, 59, 60, 61, 62, 63};

// Display colour bits (0–63):
//   bit  0  1  2    3  4  5
//        B  G  R    b  g  r
//   upper case adds 0xAA to its channel, lower case 0x55.
std::array<std::uint8_t, 3> DisplayColourRgb(int colour) {
  colour &= 63;
  auto channel = [colour](int strongBit, int weakBit) {
    return static_cast<std::uint8_t>(((colour >> strongBit) & 1) * 0xAA +
                                     ((colour >> weakBit) & 1) * 0x55);
  };
  return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

namespace {

constexpr int kPagePixels = kScreenWidth * kScreenHeight;
constexpr int kCells = kTextColumns * kTextRows;

bool InScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

GraphicsPage& ActivePage(Display& d) { return d.pages[d.activePage]; }

void SetPixel(Display& d, int x, int y, int attribute) {
  if (InScreen(x, y)) ActivePage(d).pixels[y * kScreenWidth + x] = attribute & 15;
}

TextCell BlankCell(const Display& d) {
  return TextCell{32, static_cast<std::uint8_t>(d.foreground & 15),
                  static_cast<std::uint8_t>(d.background & 7)};
}

void ClearPage(GraphicsPage& page) {
  page.pixels.fill(0);
  page.chars.fill(0);
}

// Everything up one text row (14 pixel rows in graphics); the bottom row
// comes in blank.
void ScrollUp(Display& d) {
  if (d.mode == ScreenMode::Text) {
    std::move(d.text.begin() + kTextColumns, d.text.end(), d.text.begin());
    std::fill(d.text.end() - kTextColumns, d.text.end(), BlankCell(d));
    return;
  }
  GraphicsPage& page = ActivePage(d);
  constexpr int kRowPixels = kScreenWidth * kCellHeight;
  std::move(page.pixels.begin() + kRowPixels, page.pixels.end(), page.pixels.begin());
  std::fill(page.pixels.end() - kRowPixels, page.pixels.end(), 0);
  std::move(page.chars.begin() + kTextColumns, page.chars.end(), page.chars.begin());
  std::fill(page.chars.end() - kTextColumns, page.chars.end(), 0);
}

// Column 1 of the next row, scrolling when that falls below row 25.
void NewLine(Display& d) {
  d.pendingWrap = false;
  d.cursorColumn = 1;
  if (d.cursorRow < kTextRows) {
    ++d.cursorRow;
  } else {
    d.cursorRow = kTextRows;
    ScrollUp(d);
  }
}

void PutCharacter(Display& d, std::uint8_t code) {
  const int cell = (d.cursorRow - 1) * kTextColumns + (d.cursorColumn - 1);
  if (d.mode == ScreenMode::Text) {
    d.text[cell] = TextCell{code, static_cast<std::uint8_t>(d.foreground & 15),
                            static_cast<std::uint8_t>(d.background & 7)};
    return;
  }
  // The whole 8 × 14 cell: glyph pixels in the foreground, the rest 0.
  GraphicsPage& page = ActivePage(d);
  const int x0 = (d.cursorColumn - 1) * kCellWidth;
  const int y0 = (d.cursorRow - 1) * kCellHeight;
  const auto fg = static_cast<std::uint8_t>(d.foreground & 15);
  for (int r = 0; r < kCellHeight; ++r) {
    const unsigned bits = kFont8x14[code][r];
    std::uint8_t* row = &page.pixels[(y0 + r) * kScreenWidth + x0];
    for (int c = 0; c < kCellWidth; ++c) row[c] = (bits & (0x80u >> c)) ? fg : 0;
  }
  page.chars[cell] = code;
}

// Both ends included. Drawn from the end with the lower major coordinate,
// so a line and its reverse cover the same pixels (a line can be erased by
// redrawing it either way round).
void BresenhamLine(Display& d, int x1, int y1, int x2, int y2, int attribute) {
  const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
  if (xMajor ? x1 > x2 : y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    SetPixel(d, x1, y1, attribute);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void FillBox(Display& d, int x1, int y1, int x2, int y2, int attribute) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int cl = std::max(left, 0), cr = std::min(right, kScreenWidth - 1);
  const int ct = std::max(top, 0), cb = std::min(bottom, kScreenHeight - 1);
  GraphicsPage& page = ActivePage(d);
  for (int y = ct; y <= cb; ++y)
    std::fill(&page.pixels[y * kScreenWidth + cl], &page.pixels[y * kScreenWidth + cr] + 1,
              static_cast<std::uint8_t>(attribute & 15));
  // A text cell covered whole no longer holds its character.
  for (int row = 0; row < kTextRows; ++row) {
    const int cy = row * kCellHeight;
    if (cy < top || cy + kCellHeight - 1 > bottom) continue;
    for (int col = 0; col < kTextColumns; ++col) {
      const int cx = col * kCellWidth;
      if (cx >= left && cx + kCellWidth - 1 <= right) page.chars[row * kTextColumns + col] = 0;
    }
  }
}

// Integer midpoint ellipse, first quadrant as offsets from the centre,
// traced from (0, ry) to (rx, 0) in single 8-neighbour steps: no gaps, each
// offset once, both ends always reached. Where the curve is flatter than
// 45° x steps and the midpoint (x + 1, y − ½) decides whether y drops; where
// steeper y steps and (x + ½, y − 1) decides whether x grows. Radii 1–16384
// (4·F stays inside 64 bits).
std::vector<std::pair<int, int>> QuadrantArc(long long rx, long long ry) {
  const long long a2 = rx * rx, b2 = ry * ry;
  // 4·F at a midpoint given by doubled coordinates: F = b²x² + a²y² − a²b².
  auto f4 = [&](long long x2, long long y2) { return b2 * x2 * x2 + a2 * y2 * y2 - 4 * a2 * b2; };
  std::vector<std::pair<int, int>> arc;
  long long x = 0, y = ry;
  arc.emplace_back(0, static_cast<int>(ry));
  while (x < rx || y > 0) {
    if (y == 0) {
      ++x;
    } else if (x == rx) {
      --y;
    } else if (b2 * x < a2 * y) {
      if (f4(2 * x + 2, 2 * y - 1) >= 0) --y;  // midpoint outside: the curve drops
      ++x;
    } else {
      if (f4(2 * x + 1, 2 * y - 2) <= 0) ++x;  // midpoint inside: the curve widens
      --y;
    }
    arc.emplace_back(static_cast<int>(x), static_cast<int>(y));
  }
  return arc;
}

// Attribute of each pixel of the visible screen: the visible page, or in
// text mode each cell's glyph in its foreground on its background.
void VisibleAttributes(const Display& d, ScreenAttributes& attributes) {
  if (d.mode == ScreenMode::Graphics) {
    attributes = d.pages[d.visiblePage].pixels;
    return;
  }
  for (int cell = 0; cell < kCells; ++cell) {
    const TextCell& t = d.text[cell];
    const int x0 = (cell % kTextColumns) * kCellWidth;
    const int y0 = (cell / kTextColumns) * kCellHeight;
    for (int r = 0; r < kCellHeight; ++r) {
      const unsigned bits = kFont8x14[t.character][r];
      std::uint8_t* row = &attributes[(y0 + r) * kScreenWidth + x0];
      for (int c = 0; c < kCellWidth; ++c)
        row[c] = (bits & (0x80u >> c)) ? (t.foreground & 15) : (t.background & 7);
    }
  }
}

}  // namespace

// What is seen changed when output went to the page on the screen; drawing
// on the hidden page (a chart pass) changes nothing the observer sees.
static void Seen(Display& d, int page) {
  if (d.mode == ScreenMode::Text || page == d.visiblePage) ++d.changes;
}

void SetScreenMode(Platform& pc, ScreenMode mode, int activePage, int visiblePage) {
  Display& d = pc.display;
  const bool modeChanged = mode != d.mode || mode == ScreenMode::Text;
  if (modeChanged) {
    d.mode = mode;
    for (TextCell& cell : d.text) cell = TextCell{32, 7, 0};
    for (GraphicsPage& page : d.pages) ClearPage(page);
    d.palette = kStandardPalette;
    d.cursorRow = 1;
    d.cursorColumn = 1;
    d.pendingWrap = false;
    d.foreground = mode == ScreenMode::Text ? 7 : 15;
    d.background = 0;
    d.lastX = kScreenWidth / 2;  // a new mode starts drawing from the centre
    d.lastY = kScreenHeight / 2;
  }
  const int shown = d.visiblePage;
  if (mode == ScreenMode::Graphics) {
    d.activePage = std::clamp(activePage, 0, 1);
    d.visiblePage = std::clamp(visiblePage, 0, 1);
  } else {
    d.activePage = d.visiblePage = 0;
  }
  if (modeChanged || d.visiblePage != shown) ++d.changes;
}

void ClearScreen(Platform& pc) {
  Display& d = pc.display;
  if (d.mode == ScreenMode::Text)
    d.text.fill(BlankCell(d));
  else
    ClearPage(ActivePage(d));
  d.cursorRow = 1;
  d.cursorColumn = 1;
  d.pendingWrap = false;
  Seen(d, d.activePage);
}

void SetTextColour(Platform& pc, int foreground, int background) {
  Display& d = pc.display;
  d.foreground = foreground & 15;
  if (background >= 0) d.background = background & 7;
}

void SetTextCursor(Platform& pc, int row, int column) {
  Display& d = pc.display;
  d.cursorRow = std::clamp(row, 1, kTextRows);
  d.cursorColumn = std::clamp(column, 1, kTextColumns);
  d.pendingWrap = false;
}

void WriteText(Platform& pc, std::string_view text, bool lineEnd) {
  Display& d = pc.display;
  for (char ch : text) {
    if (d.pendingWrap) NewLine(d);
    PutCharacter(d, static_cast<std::uint8_t>(ch));
    if (d.cursorColumn == kTextColumns)
      d.pendingWrap = true;  // the next character (or line end) goes to the next row
    else
      ++d.cursorColumn;
  }
  if (lineEnd) NewLine(d);
  if (!text.empty() || lineEnd) Seen(d, d.activePage);
}

void DrawLine(Platform& pc, int x1, int y1, int x2, int y2, int attribute, LineShape shape) {
  Display& d = pc.display;
  if (d.mode != ScreenMode::Graphics) return;
  switch (shape) {
    case LineShape::Line:
      BresenhamLine(d, x1, y1, x2, y2, attribute);
      break;
    case LineShape::Box:
      BresenhamLine(d, x1, y1, x2, y1, attribute);
      BresenhamLine(d, x1, y2, x2, y2, attribute);
      BresenhamLine(d, x1, y1, x1, y2, attribute);
      BresenhamLine(d, x2, y1, x2, y2, attribute);
      break;
    case LineShape::FilledBox:
      FillBox(d, x1, y1, x2, y2, attribute);
      break;
  }
  d.lastX = x2;
  d.lastY = y2;
  Seen(d, d.activePage);
}

void PlotPoint(Platform& pc, int x, int y, int attribute, bool relative) {
  Display& d = pc.display;
  if (d.mode != ScreenMode::Graphics) return;
  if (relative) {
    x += d.lastX;
    y += d.lastY;
  }
  SetPixel(d, x, y, attribute);
  d.lastX = x;
  d.lastY = y;
  Seen(d, d.activePage);
}

void DrawCircle(Platform& pc, int centreX, int centreY, int radius, int attribute,
                float aspect) {
  Display& d = pc.display;
  if (d.mode != ScreenMode::Graphics || radius < 0) return;
  long long rx = std::min(radius, 16384), ry = rx;
  if (aspect < 1.0f)
    ry = std::max(0L, std::lround(rx * static_cast<double>(aspect)));
  else if (aspect > 1.0f)
    rx = std::lround(rx / static_cast<double>(aspect));

  if (rx == 0 || ry == 0) {
    // Degenerate: a line along the axis that is left (a dot for radius 0).
    BresenhamLine(d, centreX - static_cast<int>(rx), centreY - static_cast<int>(ry),
                  centreX + static_cast<int>(rx), centreY + static_cast<int>(ry), attribute);
  } else {
    for (auto [x, y] : QuadrantArc(rx, ry)) {
      SetPixel(d, centreX + x, centreY + y, attribute);
      if (x != 0) SetPixel(d, centreX - x, centreY + y, attribute);
      if (y != 0) SetPixel(d, centreX + x, centreY - y, attribute);
      if (x != 0 && y != 0) SetPixel(d, centreX - x, centreY - y, attribute);
    }
  }
  d.lastX = centreX;
  d.lastY = centreY;
  Seen(d, d.activePage);
}

void SetPaletteEntry(Platform& pc, int attribute, int colour) {
  pc.display.palette[attribute & 15] = static_cast<std::uint8_t>(colour & 63);
  ++pc.display.changes;
}

void ResetPalette(Platform& pc) {
  pc.display.palette = kStandardPalette;
  ++pc.display.changes;
}

void CopyPage(Platform& pc, int fromPage, int toPage) {
  Display& d = pc.display;
  if (fromPage < 0 || fromPage > 1 || toPage < 0 || toPage > 1) return;
  if (fromPage != toPage) d.pages[toPage] = d.pages[fromPage];
  Seen(d, toPage);
}

void ShownAttributes(const Platform& pc, bool withPointer, ScreenAttributes& attributes) {
  const Display& d = pc.display;
  VisibleAttributes(d, attributes);
  const MouseDriver& m = pc.mouse;
  if (withPointer && m.showCount == 0 && d.mode == ScreenMode::Graphics) {
    // 16 × 16 pointer: AND with the screen mask, then XOR with the cursor
    // mask (bit 15 the leftmost column).
    for (int r = 0; r < 16; ++r) {
      const int y = m.y - m.hotSpotY + r;
      for (int c = 0; c < 16; ++c) {
        const int x = m.x - m.hotSpotX + c;
        if (!InScreen(x, y)) continue;
        const unsigned bit = 0x8000u >> c;
        std::uint8_t& a = attributes[y * kScreenWidth + x];
        a = static_cast<std::uint8_t>((a & ((m.shape[r] & bit) ? 0xF : 0)) ^
                                      ((m.shape[16 + r] & bit) ? 0xF : 0));
      }
    }
  }
}

std::vector<std::uint8_t> RenderScreen(const Platform& pc, bool withPointer) {
  const Display& d = pc.display;
  auto attributes = std::make_unique<ScreenAttributes>();
  ShownAttributes(pc, withPointer, *attributes);
  std::array<std::array<std::uint8_t, 3>, 16> rgb{};
  for (int a = 0; a < 16; ++a) rgb[a] = DisplayColourRgb(d.palette[a]);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kPagePixels) * 3);
  for (int i = 0; i < kPagePixels; ++i) std::copy_n(rgb[(*attributes)[i] & 15].begin(), 3, &out[i * 3]);
  return out;
}

std::string TextDump(const Platform& pc) {
  const Display& d = pc.display;
  std::string dump;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line(kTextColumns, ' ');
    for (int col = 0; col < kTextColumns; ++col) {
      const int cell = row * kTextColumns + col;
      line[col] = static_cast<char>(d.mode == ScreenMode::Text
                                        ? d.text[cell].character
                                        : d.pages[d.visiblePage].chars[cell]);
    }
    dump += Cp437ToUtf8(line);
    dump += '\n';
  }
  return dump;
}

}  // namespace talvine
