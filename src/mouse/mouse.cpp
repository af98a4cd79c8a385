// Mouse services: the eight driver functions through the machine's one call
// point, the reticle pointer, start-up detection, and polling with release
// and movement detection shared by the main loop and meteor plotting.
#include "mouse/mouse.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/numbers.h"

namespace talvine {

namespace {

// The reticle: 16 screen-mask words (ANDed), then 16 cursor-mask words
// (XORed); bit 15 is the leftmost pixel of a row. A small ring round the hot
// spot (7, 5) with ticks above, below, left and right; the centre is not drawn.
constexpr std::array<std::string_view, 32> kReticleTexts = {
    "&hFEFF", "&hFEFF", "&hF83F", "&hF6DF", "&hEFEF", "&h87C3", "&hEFEF", "&hF6DF",
    "&hF83F", "&hFEFF", "&hFEFF", "&hFFFF", "&hFFFF", "&hFFFF", "&hFFFF", "&hFFFF",
    "&h0100      ' 0000000100000000",
    "&h0100      ' 0000000100000000",
    "&h07C0      ' 0000011111000000",
    "&h0920      ' 0000100100100000",
    "&h1010      ' 0001000000010000",
    "&h783C      ' 0111100000111100",
    "&h1010      ' 0001000000010000",
    "&h0920      ' 0000100100100000",
    "&h07C0      ' 0000011111000000",
    "&h0100      ' 0000000100000000",
    "&h0100      ' 0000000100000000",
    "&h0000      ' 0000000000000000",
    "&h0000      ' 0000000000000000",
    "&h0000      ' 0000000000000000",
    "&h0000      ' 0000000000000000",
    "&h0000      ' 0000000000000000"};

constexpr int kHotSpotColumn = 7;
constexpr int kHotSpotRow = 5;

// One driver function; the registers come back as the driver left them.
void CallDriver(Platform& pc, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                std::int16_t& dx, std::string_view memoryAtDx = {}) {
  MouseDriverCall(pc, ax, bx, cx, dx, memoryAtDx);
}

// A function that takes BX, CX, DX and returns nothing the program uses.
void CallDriver(Platform& pc, int function, int bx, int cx, int dx) {
  std::int16_t a = static_cast<std::int16_t>(function);
  std::int16_t b = static_cast<std::int16_t>(bx);
  std::int16_t c = static_cast<std::int16_t>(cx);
  std::int16_t d = static_cast<std::int16_t>(dx);
  CallDriver(pc, a, b, c, d);
}

std::string BuildReticleCursor() {
  std::string shape;
  shape.reserve(2 * kReticleTexts.size());
  for (std::string_view text : kReticleTexts) {
    // "&hFEFF" reads as the signed word −257; its bit pattern is the word.
    const auto word = static_cast<std::uint16_t>(RoundToInt16(ParseNumber(text)));
    shape += static_cast<char>(word & 0xFF);
    shape += static_cast<char>(word >> 8);
  }
  return shape;
}

std::int16_t Flag(bool value) { return value ? kTrue : kFalse; }

}  // namespace

void MouseSetup(Platform& pc) {
  if (MouseReset(pc) != -1) {
    ClearScreen(pc);
    WriteText(pc, "Mouse not found", true);
    WaitForKey(pc);  // the key stays queued: the main loop reads it first
    return;
  }
  ClearScreen(pc);
  WriteText(pc, "Mouse found and initialized", true);
  SetScreenMode(pc, ScreenMode::Graphics, 0, 0);
  MouseDefineCursor(pc);  // the reset left the pointer hidden
}

std::int16_t MouseReset(Platform& pc) {
  std::int16_t ax = 0, bx = 0, cx = 0, dx = 0;
  CallDriver(pc, ax, bx, cx, dx);
  return ax;
}

void MouseDefineCursor(Platform& pc) {
  static const std::string reticle = BuildReticleCursor();
  std::int16_t ax = 9, bx = kHotSpotColumn, cx = kHotSpotRow, dx = 0;
  CallDriver(pc, ax, bx, cx, dx, reticle);
}

void MouseSetHorizontalRange(Platform& pc, int minimumX, int maximumX) {
  CallDriver(pc, 7, 0, minimumX, maximumX);
}

void MouseSetVerticalRange(Platform& pc, int minimumY, int maximumY) {
  CallDriver(pc, 8, 0, minimumY, maximumY);
}

void MouseShowCursor(Platform& pc) { CallDriver(pc, 1, 0, 0, 0); }

void MouseHideCursor(Platform& pc) { CallDriver(pc, 2, 0, 0, 0); }

void MousePoll(Platform& pc, MousePollMemory& memory, MouseState& state) {
  std::int16_t ax = 3, bx = 0, cx = 0, dx = 0;
  CallDriver(pc, ax, bx, cx, dx);
  state.leftDown = Flag(bx & 1);
  state.rightDown = Flag(bx & 2);
  state.x = cx;
  state.y = dx;

  state.moved = kFalse;
  if (state.x != memory.lastX || state.y != memory.lastY) {
    state.moved = kTrue;
    memory.lastX = state.x;
    memory.lastY = state.y;
  }

  // A release is the first poll that finds a button up after one found it down.
  state.leftReleased = kFalse;
  if (state.leftDown != memory.lastLeft) {
    memory.lastLeft = state.leftDown;
    state.leftReleased = Flag(!state.leftDown);
  }
  state.rightReleased = kFalse;
  if (state.rightDown != memory.lastRight) {
    memory.lastRight = state.rightDown;
    state.rightReleased = Flag(!state.rightDown);
  }
}

void MouseSetPosition(Platform& pc, int x, int y) { CallDriver(pc, 4, 0, x, y); }

}  // namespace talvine
