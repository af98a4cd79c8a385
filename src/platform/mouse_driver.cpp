// The mouse driver, as the machine's interrupt 33h service would answer:
// functions 0 reset, 1 show, 2 hide, 3 status, 4 set position, 7 and 8
// ranges, 9 graphics pointer shape. Without a mouse every call leaves its
// registers unchanged.
#include <algorithm>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"

namespace talvine {

namespace {

// A plain arrow, the pointer's shape until the program defines its own.
// Rows 0–15 screen mask (ANDed), 16–31 cursor mask (XORed); bit 15 leftmost.
constexpr std::array<std::uint16_t, 32> kArrowShape = {
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F,
    0x003F, 0x001F, 0x01FF, 0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F,
    0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
    0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

void KeepInside(MouseDriver& m) {
  m.x = std::clamp(m.x, m.minX, m.maxX);
  m.y = std::clamp(m.y, m.minY, m.maxY);
}

void SetRange(int a, int b, int& low, int& high, int limit) {
  low = std::clamp(std::min(a, b), 0, limit);
  high = std::clamp(std::max(a, b), 0, limit);
}

}  // namespace

void MouseDriverCall(Platform& pc, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                     std::int16_t& dx, std::string_view memoryAtDx) {
  MouseDriver& m = pc.mouse;
  if (!m.present) return;
  const bool wasShown = m.showCount == 0;
  switch (ax) {
    case 0:  // reset: pointer hidden, default shape, full-screen ranges
      m.showCount = -1;
      m.minX = 0, m.maxX = kScreenWidth - 1, m.minY = 0, m.maxY = kScreenHeight - 1;
      m.shape = kArrowShape;
      m.hotSpotX = 0, m.hotSpotY = 0;
      KeepInside(m);
      ax = -1;
      bx = 2;  // buttons
      break;
    case 1:
      if (m.showCount < 0) ++m.showCount;
      break;
    case 2:
      --m.showCount;
      break;
    case 3:
      // As for keys: a new sample only with something new to read.
      if (m.eventPending) SampleClock(pc);
      bx = static_cast<std::int16_t>((m.leftDown ? 1 : 0) | (m.rightDown ? 2 : 0));
      cx = static_cast<std::int16_t>(m.x);
      dx = static_cast<std::int16_t>(m.y);
      m.eventPending = false;
      m.eventSeen = false;
      // A scripted click lets go right after the read that saw it down.
      if (m.releaseLeftAfterRead) m.leftDown = false, m.releaseLeftAfterRead = false, m.eventPending = true;
      if (m.releaseRightAfterRead) m.rightDown = false, m.releaseRightAfterRead = false, m.eventPending = true;
      break;
    case 4:
      m.x = cx, m.y = dx;
      KeepInside(m);
      break;
    case 7:
      SetRange(cx, dx, m.minX, m.maxX, kScreenWidth - 1);
      KeepInside(m);
      break;
    case 8:
      SetRange(cx, dx, m.minY, m.maxY, kScreenHeight - 1);
      KeepInside(m);
      break;
    case 9:
      m.hotSpotX = bx, m.hotSpotY = cx;
      for (std::size_t i = 0; i < m.shape.size() && 2 * i + 1 < memoryAtDx.size(); ++i) {
        m.shape[i] = static_cast<std::uint16_t>(
            static_cast<unsigned char>(memoryAtDx[2 * i]) |
            static_cast<unsigned char>(memoryAtDx[2 * i + 1]) << 8);
      }
      break;
    default:
      break;
  }
  if (wasShown || m.showCount == 0) ++pc.display.changes;
}

void HostMouseMove(Platform& pc, int x, int y) {
  MouseDriver& m = pc.mouse;
  if (!m.present) return;
  m.x = x, m.y = y;
  KeepInside(m);
  m.eventPending = true;
  if (m.showCount == 0) ++pc.display.changes;
}

void HostMouseButton(Platform& pc, int button, bool down) {
  MouseDriver& m = pc.mouse;
  if (!m.present) return;
  (button == 0 ? m.leftDown : m.rightDown) = down;
  m.eventPending = true;
}

void HostMouseClick(Platform& pc, int button) {
  MouseDriver& m = pc.mouse;
  if (!m.present) return;
  HostMouseButton(pc, button, true);
  (button == 0 ? m.releaseLeftAfterRead : m.releaseRightAfterRead) = true;
}

}  // namespace talvine
