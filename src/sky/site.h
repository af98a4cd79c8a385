// The observing site: who observes, from where, and the clock's offset from
// universal time. Kept in "site.dat"; the sky routines read it.
#pragma once

#include <string>

namespace talvine {

struct SiteSettings {
  std::string observerName;  // CP437
  std::string siteName;      // CP437
  float longitude = 0;       // degrees, east positive
  float latitude = 0;        // degrees, north positive; ±89.99 once the dialog ends
  float timeOffset = 0;      // hours, local time minus universal time
  float altitude = 0;        // metres
};

}  // namespace talvine
