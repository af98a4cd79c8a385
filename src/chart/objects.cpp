// Writing the sky object table: a slot's right ascension with its cosine and
// sine, and the ring of stored meteor trails in slots 2000–2099 (pair k holds
// its start in slot 2000 + 2k and its end in the next). Nothing here draws;
// the next chart pass shows the change.
#include <cmath>
#include <cstdint>

#include "chart/chart.h"
#include "platform/numbers.h"

namespace talvine {

void SetRightAscension(SkyObjectTable& t, int slot, float rightAscension) {
  const auto s = static_cast<std::size_t>(slot);
  t.rightAscension[s] = rightAscension;
  t.cosRightAscension[s] = std::cos(static_cast<double>(rightAscension));
  t.sinRightAscension[s] = std::sin(static_cast<double>(rightAscension));
}

ObjectTerms ObjectTermsOf(const SkyObjectTable& t, int slot) {
  const auto s = static_cast<std::size_t>(slot);
  return ObjectTerms{t.rightAscension[s], t.cosRightAscension[s], t.sinRightAscension[s],
                     t.sinDeclination[s], t.sinDecSinLat[s],      t.cosDecCosLat[s]};
}

namespace {

// One trail end: position and the latitude terms that plotting needs.
void WriteTrailSlot(SkyObjectTable& t, LatitudeTerms latitude, int slot, float rightAscension,
                    float declination, std::int16_t objectClass) {
  const auto s = static_cast<std::size_t>(slot);
  const float sinDec = std::sin(declination);
  SetRightAscension(t, slot, rightAscension);
  t.declination[s] = declination;
  t.objectClass[s] = objectClass;
  t.sinDeclination[s] = sinDec;
  t.sinDecSinLat[s] = sinDec * latitude.sinLatitude;
  t.cosDecCosLat[s] = std::cos(declination) * latitude.cosLatitude;
}

}  // namespace

void StoreTrail(SkyObjectTable& table, TrailRing& ring, LatitudeTerms latitude,
                float startRightAscension, float startDeclination, float endRightAscension,
                float endDeclination) {
  // The index is kept in 0–49; should it ever stray, start the ring again
  // rather than write outside the trail slots.
  int k = ring.nextPair;
  if (k < 0 || k >= kTrailPairs) k = 0;
  const int start = kFirstTrailSlot + 2 * k;
  WriteTrailSlot(table, latitude, start, startRightAscension, startDeclination,
                 ring.visible ? kTrailStart : kHiddenTrailStart);
  WriteTrailSlot(table, latitude, start + 1, endRightAscension, endDeclination, kTrailEnd);
  ring.nextPair = static_cast<std::int16_t>((k + 1) % kTrailPairs);
}

void ClearTrails(SkyObjectTable& table, TrailRing& ring) {
  for (int slot = kFirstTrailSlot; slot < kObjectSlots; ++slot)
    table.objectClass[static_cast<std::size_t>(slot)] = kEmptyTrailSlot;
  ring.nextPair = 0;
}

void HideTrails(SkyObjectTable& table, TrailRing& ring) {
  ring.visible = kFalse;
  for (int slot = kFirstTrailSlot; slot < kObjectSlots; slot += 2) {
    std::int16_t& c = table.objectClass[static_cast<std::size_t>(slot)];
    if (c != kEmptyTrailSlot) c = kHiddenTrailStart;
  }
}

void ShowTrails(SkyObjectTable& table, TrailRing& ring) {
  ring.visible = kTrue;
  for (int slot = kFirstTrailSlot; slot < kObjectSlots; slot += 2) {
    std::int16_t& c = table.objectClass[static_cast<std::size_t>(slot)];
    if (c == kHiddenTrailStart) c = kTrailStart;
  }
}

}  // namespace talvine
