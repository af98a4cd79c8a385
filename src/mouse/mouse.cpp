// Mouse services: the eight driver functions through the machine's one call
// point, the reticle pointer, start-up detection, and polling with release
// and movement detection shared by the main loop and meteor plotting.
#include "mouse/mouse.h"

#include <array>
#include <string>
#include <string_view>

#include "watch/watch.h"

namespace talvine {

namespace {

// The far routine that took AX, BX, CX, DX to interrupt 33h and back, as
// hexadecimal texts. Kept as the program's record of it; the machine's call
// point does its work, so the bytes are never executed.
constexpr std::array<std::string_view, 57> kMouseCallStubTexts = {
    "55", "89", "E5", "8B", "5E", "0C", "8B", "07", "50", "8B", "5E", "0A", "8B", "07", "50", "8B",
    "5E", "08", "8B", "0F", "8B", "5E", "06", "8B", "17", "5B", "58", "1E", "07", "CD", "33", "53",
    "8B", "5E", "0C", "89", "07", "58", "8B", "5E", "0A", "89", "07", "8B", "5E", "08", "89", "0F",
    "8B", "5E", "06", "89", "17", "5D", "CA", "08", "00"};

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
void CallDriver(Context& cx, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx_,
                std::int16_t& dx, std::string_view memoryAtDx = {}) {
  MouseDriverCall(cx.pc, ax, bx, cx_, dx, memoryAtDx);
}

// A function that takes BX, CX, DX and returns nothing the program uses.
void CallDriver(Context& cx, int function, int bx, int cx_, int dx) {
  std::int16_t a = static_cast<std::int16_t>(function);
  std::int16_t b = static_cast<std::int16_t>(bx);
  std::int16_t c = static_cast<std::int16_t>(cx_);
  std::int16_t d = static_cast<std::int16_t>(dx);
  CallDriver(cx, a, b, c, d);
}

std::string BuildMouseCallStub() {
  std::string stub(kMouseCallStubTexts.size(), ' ');
  for (std::size_t i = 0; i < kMouseCallStubTexts.size(); ++i) {
    const std::string text = "&H" + std::string(kMouseCallStubTexts[i]);
    stub[i] = static_cast<char>(static_cast<unsigned char>(RoundToInt16(ParseNumber(text))));
  }
  return stub;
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

void MouseSetup(Context& cx) {
  WatchState& w = cx.watch;
  Platform& pc = cx.pc;
  w.mouseCallStub = BuildMouseCallStub();
  if (MouseReset(cx) != -1) {
    ClearScreen(pc);
    WriteText(pc, "Mouse not found", true);
    WaitForKey(pc);  // the key stays queued: the main loop reads it first
    return;
  }
  ClearScreen(pc);
  WriteText(pc, "Mouse found and initialized", true);
  SetScreenMode(pc, ScreenMode::Graphics, 0, 0);
  w.reticleCursor = BuildReticleCursor();
  MouseDefineCursor(cx);  // the reset left the pointer hidden
}

std::int16_t MouseReset(Context& cx) {
  std::int16_t ax = 0, bx = 0, cx_ = 0, dx = 0;
  CallDriver(cx, ax, bx, cx_, dx);
  return ax;
}

void MouseDefineCursor(Context& cx) {
  std::int16_t ax = 9, bx = kHotSpotColumn, cx_ = kHotSpotRow, dx = 0;
  CallDriver(cx, ax, bx, cx_, dx, cx.watch.reticleCursor);
}

void MouseSetHorizontalRange(Context& cx, int minimumX, int maximumX) {
  CallDriver(cx, 7, 0, minimumX, maximumX);
}

void MouseSetVerticalRange(Context& cx, int minimumY, int maximumY) {
  CallDriver(cx, 8, 0, minimumY, maximumY);
}

void MouseShowCursor(Context& cx) { CallDriver(cx, 1, 0, 0, 0); }

void MouseHideCursor(Context& cx) { CallDriver(cx, 2, 0, 0, 0); }

void MousePoll(Context& cx, MouseState& state) {
  MousePollMemory& memory = cx.watch.mousePollMemory;
  std::int16_t ax = 3, bx = 0, cx_ = 0, dx = 0;
  CallDriver(cx, ax, bx, cx_, dx);
  state.leftDown = Flag(bx & 1);
  state.rightDown = Flag(bx & 2);
  state.x = cx_;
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

void MouseSetPosition(Context& cx, int x, int y) { CallDriver(cx, 4, 0, x, y); }

}  // namespace talvine
