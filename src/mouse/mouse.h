// Mouse services: the driver's functions through one call point, the reticle
// pointer, the start-up detection, and polling with release and movement
// detection. All mouse input is polled.
#pragma once

#include <cstdint>

namespace talvine {

struct Platform;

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
void MouseSetup(Platform& pc);
std::int16_t MouseReset(Platform& pc);  // −1 when a mouse is present
void MouseDefineCursor(Platform& pc);   // the reticle, hot spot (7, 5)
void MouseSetHorizontalRange(Platform& pc, int minimumX, int maximumX);
void MouseSetVerticalRange(Platform& pc, int minimumY, int maximumY);
void MouseShowCursor(Platform& pc);
void MouseHideCursor(Platform& pc);
void MousePoll(Platform& pc, MousePollMemory& memory, MouseState& state);
void MouseSetPosition(Platform& pc, int x, int y);

}  // namespace talvine
