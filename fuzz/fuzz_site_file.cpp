// The site file reader: any "site.dat" either loads (and the dialog saves
// it) or ends with the machine's message naming the file. A site that loads
// is saved so that it loads again with the same names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "scratch.h"
#include "setup/setup.h"
#include "watch/state.h"
#include "watch/watch.h"

namespace {

// The dialog on "site.dat" as it is, confirmed with O. False when it failed.
bool ConfirmSite(talvine::SiteSettings& site, std::string& failure) {
  using namespace talvine;
  auto cx = std::make_unique<Context>();
  ManualHost host;
  PowerOn(cx->pc, host);
  SetStartValues(cx->watch);
  PushKey(cx->pc, "O");
  try {
    SiteDialog(cx->pc, cx->watch.site, cx->watch.fileErrorCode);
    site = cx->watch.site;
    return true;
  } catch (const PlatformFailure& f) {
    failure = f.what();
    CloseAllFiles(cx->pc);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvine::fuzz::EnterScratchFolder("site_file");
  {
    std::ofstream out("site.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  talvine::SiteSettings first, second;
  std::string failure;
  if (!ConfirmSite(first, failure)) {
    if (failure.find("site.dat") == std::string::npos) std::abort();  // names the file
    return 0;
  }
  if (!ConfirmSite(second, failure)) std::abort();  // what was saved must load
  if (first.siteName != second.siteName || first.observerName != second.observerName) std::abort();
  return 0;
}
