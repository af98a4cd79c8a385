// Mouse driver (interrupt 33h): one call point taking AX, BX, CX, DX.
// `memoryAtDx` stands for the bytes that ES:DX addresses (function 9's
// 64-byte pointer shape).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/display.h"

namespace talvine {

struct Platform;

struct MouseDriver {
  bool present = true;
  int x = 0, y = 0;            // pixels
  bool leftDown = false, rightDown = false;
  int minX = 0, maxX = kScreenWidth - 1, minY = 0, maxY = kScreenHeight - 1;
  int showCount = -1;          // the pointer is shown when 0
  std::array<std::uint16_t, 32> shape{};  // 16 screen-mask rows, 16 cursor-mask rows
  int hotSpotX = 0, hotSpotY = 0;
  // Host side: an event arrived that the program has not polled yet, and
  // releases that follow right after the next status read (a scripted click).
  bool eventPending = false;
  bool eventSeen = false;  // the pending event already ended a wait
  bool releaseLeftAfterRead = false, releaseRightAfterRead = false;
};

void MouseDriverCall(Platform& pc, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                     std::int16_t& dx, std::string_view memoryAtDx = {});

// Front ends: the host pointer moved (kept inside the ranges) or a button changed.
void HostMouseMove(Platform& pc, int x, int y);
void HostMouseButton(Platform& pc, int button, bool down);  // 0 left, 1 right
// A scripted click: down now, up right after the program's next status read.
void HostMouseClick(Platform& pc, int button);

}  // namespace talvine
