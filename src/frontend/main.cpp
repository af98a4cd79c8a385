// talvine: an interactive logbook for a meteor watch.
#include "frontend/frontend.h"

#ifdef TALVINE_HAVE_WINDOW
namespace talvine {
int RunWindow(Context& cx, const Options& options);
}
#endif

int main(int argc, char** argv) {
#ifdef TALVINE_HAVE_WINDOW
  return talvine::RunProgram(argc, argv, &talvine::RunWindow);
#else
  return talvine::RunProgram(argc, argv, nullptr);
#endif
}
