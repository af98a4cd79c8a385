// talvine: an interactive logbook for a meteor watch.
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "host/host.h"

#ifdef TALVINE_HAVE_WINDOW
namespace talvine {
int RunWindow(Context& cx, const Options& options);
}
#endif

int main(int argc, char** argv) {
  // The arguments in UTF-8, whatever the host's own encoding of them.
  std::vector<std::string> arguments = talvine::HostStartProgram(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int count = static_cast<int>(arguments.size());
#ifdef TALVINE_HAVE_WINDOW
  return talvine::RunProgram(count, pointers.data(), &talvine::RunWindow);
#else
  return talvine::RunProgram(count, pointers.data(), nullptr);
#endif
}
