// The catalogue reader: any "yalesta.txt" fills the star table or ends with
// the machine's message naming the file; any line parses or overflows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "chart/chart.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "scratch.h"
#include "watch/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvine;
  fuzz::EnterScratchFolder("catalogue");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)ParseCatalogueLine(bytes);
  } catch (const PlatformFailure&) {
  }
  // The bytes as the start of a catalogue, repeated to its 2000 lines when short.
  std::string text(bytes);
  if (!text.empty()) {
    while (text.size() < 2000 * 16 && text.size() < 64 * 1024) text += text;
  }
  {
    std::ofstream out("yalesta.txt", std::ios::binary | std::ios::trunc);
    out << text;
  }
  // One machine for every run: loading touches only file 1 and the table.
  static ManualHost host;
  static const std::unique_ptr<Context> cx = [] {
    auto c = std::make_unique<Context>();
    PowerOn(c->pc, host);
    return c;
  }();
  try {
    LoadStarCatalogue(cx->pc, cx->watch.objects, cx->watch.latitude, {});
  } catch (const PlatformFailure& f) {
    if (std::string(f.what()).find("yalesta.txt") == std::string::npos) std::abort();
    CloseAllFiles(cx->pc);
  }
  return 0;
}
