// The script reader of the headless run: any bytes give a list of commands
// or one "script line N: ..." problem, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string problem = talvine::ScriptProblem(text);
  // A problem always says on which line it is.
  if (!problem.empty() && problem.rfind("script line ", 0) != 0) std::abort();
  return 0;
}
