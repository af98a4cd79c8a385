// The ring of stored meteor trails in slots 2000–2099 of the sky object
// table: pair k holds its start in slot 2000 + 2k and its end in the next.
// Nothing here draws; the next chart pass shows the change.
#include <cmath>
#include <cstdint>

#include "chart/chart.h"
#include "watch/watch.h"

namespace talvine {

namespace {

// One trail end: position and the latitude terms that plotting needs.
void WriteTrailSlot(Context& cx, int slot, float rightAscension, float declination,
                    std::int16_t objectClass) {
  SkyObjectTable& t = cx.watch.objects;
  const auto s = static_cast<std::size_t>(slot);
  const float sinDec = std::sin(declination);
  t.rightAscension[s] = rightAscension;
  t.declination[s] = declination;
  t.objectClass[s] = objectClass;
  t.sinDeclination[s] = sinDec;
  t.sinDecSinLat[s] = sinDec * cx.watch.sinLatitude;
  t.cosDecCosLat[s] = std::cos(declination) * cx.watch.cosLatitude;
}

}  // namespace

void StoreTrail(Context& cx, float startRightAscension, float startDeclination,
                float endRightAscension, float endDeclination) {
  WatchState& w = cx.watch;
  // The index is kept in 0–49; should it ever stray, start the ring again
  // rather than write outside the trail slots.
  int k = w.trailRingIndex;
  if (k < 0 || k >= kTrailPairs) k = 0;
  const int start = kFirstTrailSlot + 2 * k;
  WriteTrailSlot(cx, start, startRightAscension, startDeclination,
                 w.trailsVisible ? kTrailStart : kHiddenTrailStart);
  WriteTrailSlot(cx, start + 1, endRightAscension, endDeclination, kTrailEnd);
  w.trailRingIndex = static_cast<std::int16_t>((k + 1) % kTrailPairs);
}

void ClearTrails(Context& cx) {
  WatchState& w = cx.watch;
  for (int slot = kFirstTrailSlot; slot < kObjectSlots; ++slot)
    w.objects.objectClass[static_cast<std::size_t>(slot)] = kEmptyTrailSlot;
  w.trailRingIndex = 0;
}

void HideTrails(Context& cx) {
  WatchState& w = cx.watch;
  w.trailsVisible = kFalse;
  for (int slot = kFirstTrailSlot; slot < kObjectSlots; slot += 2) {
    std::int16_t& c = w.objects.objectClass[static_cast<std::size_t>(slot)];
    if (c != kEmptyTrailSlot) c = kHiddenTrailStart;
  }
}

void ShowTrails(Context& cx) {
  WatchState& w = cx.watch;
  w.trailsVisible = kTrue;
  for (int slot = kFirstTrailSlot; slot < kObjectSlots; slot += 2) {
    std::int16_t& c = w.objects.objectClass[static_cast<std::size_t>(slot)];
    if (c == kHiddenTrailStart) c = kTrailStart;
  }
}

}  // namespace talvine
