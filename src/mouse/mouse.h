// Mouse services: the driver's functions through one call point, the reticle
// pointer, the start-up detection, and polling with release and movement
// detection. All mouse input is polled.
#pragma once

#include <cstdint>
#include <string>

namespace talvine {

struct Context;

// One poll's result. Flags are −1 (true) or 0 (false).
struct MouseState {
  std::int16_t leftDown = 0;
  std::int16_t rightDown = 0;
  std::int16_t leftReleased = 0;   // up now, down at the previous poll
  std::int16_t rightReleased = 0;
  std::int16_t x = 0;              // pixels
  std::int16_t y = 0;
  std::int16_t moved = 0;          // differs from the remembered position
};

// What every caller of MousePoll shares for the whole run.
struct MousePollMemory {
  std::int16_t lastX = 0, lastY = 0;
  std::int16_t lastLeft = 0, lastRight = 0;
};

// Detects the mouse at start-up; without one, says so and waits for a key
// that stays queued.
void MouseSetup(Context& cx);
std::int16_t MouseReset(Context& cx);  // −1 when a mouse is present
void MouseDefineCursor(Context& cx);   // the reticle, hot spot (7, 5)
void MouseSetHorizontalRange(Context& cx, int minimumX, int maximumX);
void MouseSetVerticalRange(Context& cx, int minimumY, int maximumY);
void MouseShowCursor(Context& cx);
void MouseHideCursor(Context& cx);
void MousePoll(Context& cx, MouseState& state);
void MouseSetPosition(Context& cx, int x, int y);

}  // namespace talvine
