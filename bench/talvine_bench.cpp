// TALVINE's in-process figures, each as a ratio to a reference measured in
// the same run, so that they compare across machines and loads:
//
//   chart pass      a whole pass as the watch draws it (2100 main-loop
//                   passes with their key and mouse polling, one object
//                   each), against 2100 bare sin + cos in double; the
//                   placing of the 2100 objects alone, the turned sky and the
//                   per-object trigonometry; and the once-a-second refresh
//   idle frame      what the window does for one frame of an idle watch (the
//                   panel's clock changed), against one upload of a whole
//                   640 × 350 frame into a texture; the window's way now, and
//                   the way it was (the whole screen to RGB, compared, converted
//                   again, uploaded, scaled twice)
//
// Google Benchmark runs each one; the table at the end gives medians of the
// repetitions (5 unless --benchmark_repetitions says otherwise) and ratios.
//
// usage: talvine_bench [GOOGLE BENCHMARK OPTIONS]   (from the build folder)
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "frontend/frame.h"
#include "host/host.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "record/record.h"
#include "sky/sky.h"
#include "watch/state.h"
#include "watch/watch.h"

namespace talvine {
namespace {

// The machine on this computer's clock, as in the window; nothing to wait for.
struct ClockHost : Host {
  double Now() override { return HostLocalClockNow(); }
  void Wait(Platform&, double) override {}
};

// A watch at Montreal with the shipped catalogue loaded and its first chart drawn.
struct Watch {
  std::unique_ptr<Context> cx = std::make_unique<Context>();
  ClockHost host;
  Watch() {
    Context& c = *cx;
    PowerOn(c.pc, host);
    SetStartValues(c.watch);
    c.watch.latitude = LatitudeTermsOf(c.watch.site.latitude);
    c.catalogueFolders = {TALVINE_SOURCE_DIR "/data"};
    MouseSetup(c.pc);
    LoadStarCatalogue(c.pc, c.watch.objects, c.watch.latitude, c.catalogueFolders);
    StartCounters(c.watch.counters, SecondsOfDay(c.pc));
    StartChart(c);
  }
  // One second of the watch: the refresh (panel, chart shown, new pass) and the pass.
  void Second() {
    Context& c = *cx;
    RefreshChart(c);
    while (c.watch.nextObjectIndex > -1) MainLoopPass(c);
  }
};

Watch& SharedWatch() {
  static Watch watch;
  return watch;
}

// ---------------------------------------------------------------------------
// Chart pass

void SinCos2100(benchmark::State& state) {
  const SkyObjectTable& t = SharedWatch().cx->watch.objects;
  std::vector<double> angles(kObjectSlots);
  for (int s = 0; s < kObjectSlots; ++s) angles[s] = 2.5 - t.rightAscension[s];
  for (auto _ : state) {
    double sum = 0;
    for (const double a : angles) {
      benchmark::DoNotOptimize(a);
      sum += std::sin(a) + std::cos(a);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(SinCos2100)->Name("reference: 2100 sin + cos");

// The pass's 2100 objects drawn on the drawing page, for one rotation.
void ObjectsDrawn(benchmark::State& state) {
  Context& cx = *SharedWatch().cx;
  const WatchState& w = cx.watch;
  for (auto _ : state)
    for (int slot = w.lastObjectIndex; slot >= 0; --slot)
      PlotObject(cx.pc, w.objects, w.latitude, w.chartRotation, slot);
}
BENCHMARK(ObjectsDrawn)->Name("chart pass: 2100 objects drawn");

// A pass as the watch draws it after each refresh: 2100 main-loop passes,
// each polling the keyboard and the mouse and drawing one object.
void ChartPass(benchmark::State& state) {
  Context& cx = *SharedWatch().cx;
  WatchState& w = cx.watch;
  for (auto _ : state) {
    w.nextObjectIndex = w.lastObjectIndex;
    while (w.nextObjectIndex > -1) MainLoopPass(cx);
  }
}
BENCHMARK(ChartPass)->Name("chart pass: 2100 main-loop passes");

// The once-a-second refresh that shows a finished pass: the panel, the page
// copied to the screen, the chart wiped, the next pass begun.
void Refresh(benchmark::State& state) {
  Context& cx = *SharedWatch().cx;
  for (auto _ : state) {
    cx.watch.nextObjectIndex = -1;
    RefreshChart(cx);
  }
  cx.watch.nextObjectIndex = -1;
}
BENCHMARK(Refresh)->Name("refresh: panel, page shown, chart wiped");

void PlacingReference(benchmark::State& state) {
  const WatchState& w = SharedWatch().cx->watch;
  const float angle = w.chartRotation.angle;
  for (auto _ : state) {
    for (int s = 0; s < kObjectSlots; ++s) {
      ChartPoint p;
      benchmark::DoNotOptimize(EquatorialToChartReference(angle, ObjectTermsOf(w.objects, s), w.latitude, p));
      benchmark::DoNotOptimize(p);
    }
  }
}
BENCHMARK(PlacingReference)->Name("placing 2100 objects: per-object trigonometry");

void PlacingTurned(benchmark::State& state) {
  const WatchState& w = SharedWatch().cx->watch;
  float angle = w.chartRotation.angle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(angle);
    const SkyRotation rotation = SkyRotationOf(angle);
    for (int s = 0; s < kObjectSlots; ++s) {
      ChartPoint p;
      benchmark::DoNotOptimize(EquatorialToChart(rotation, ObjectTermsOf(w.objects, s), w.latitude, p));
      benchmark::DoNotOptimize(p);
    }
  }
}
BENCHMARK(PlacingTurned)->Name("placing 2100 objects: turned sky");

// ---------------------------------------------------------------------------
// Idle frame: the window's picture in a texture of SDL's own drawing, shown
// in a 640 × 480 window surface (the picture enlarged to 640 × 700, then
// smoothed to 640 × 480, as under Xvfb).

constexpr int kWindowW = 640, kWindowH = 480;

struct Drawing {
  SDL_Surface* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  Drawing() {
    window = SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_RGB888);
    renderer = SDL_CreateSoftwareRenderer(window);
  }
  ~Drawing() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(window);
  }
  SDL_Texture* Texture(int access, int w, int h) const {
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, access, w, h);
  }
  void Show(SDL_Texture* texture) const {
    SDL_Rect p{0, 0, kWindowW, kWindowH};
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &p);
    SDL_RenderPresent(renderer);
  }
};

// Two screens of the idle watch one second apart: the chart and the panel
// whose clock rows differ.
struct TwoSeconds {
  Platform screens[2];
  TwoSeconds() {
    Watch& watch = SharedWatch();
    for (Platform& pc : screens) {
      watch.cx->pc.clockSample += 1;
      watch.Second();
      pc = watch.cx->pc;
      pc.host = nullptr;
    }
  }
};

void EmptyFrameUpload(benchmark::State& state) {
  Drawing d;
  SDL_Texture* texture = d.Texture(SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  for (auto _ : state) {
    SDL_UpdateTexture(texture, nullptr, frame.data(), kScreenWidth * 4);
    benchmark::ClobberMemory();
  }
  SDL_DestroyTexture(texture);
}
BENCHMARK(EmptyFrameUpload)->Name("reference: one empty 640x350 frame upload");

// The window as it was: the whole screen as RGB, compared with the last,
// converted to words, uploaded, enlarged into a target, smoothed to the window.
void IdleFrameWhole(benchmark::State& state) {
  TwoSeconds two;
  Drawing d;
  SDL_Texture* screen = d.Texture(SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  SDL_Texture* sharp = d.Texture(SDL_TEXTUREACCESS_TARGET, kScreenWidth, 2 * kScreenHeight);
  std::vector<std::uint8_t> shown;
  std::vector<std::uint32_t> words(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  int i = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> rgb = RenderScreen(two.screens[i++ % 2], true);
    if (rgb != shown) {
      shown = std::move(rgb);
      const std::uint8_t* in = shown.data();
      for (std::uint32_t& w : words) {
        w = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        in += 3;
      }
      SDL_UpdateTexture(screen, nullptr, words.data(), kScreenWidth * 4);
      SDL_SetRenderTarget(d.renderer, sharp);
      SDL_SetTextureScaleMode(screen, SDL_ScaleModeNearest);
      SDL_RenderCopy(d.renderer, screen, nullptr, nullptr);
      SDL_SetRenderTarget(d.renderer, nullptr);
    }
    d.Show(sharp);
  }
  SDL_DestroyTexture(sharp);
  SDL_DestroyTexture(screen);
}
BENCHMARK(IdleFrameWhole)->Name("idle frame: whole screen, scaled twice (before)");

// The window now: attributes compared row by row, the changed rows converted
// into the enlarged streaming texture, smoothed once to the window.
void IdleFrameRows(benchmark::State& state) {
  TwoSeconds two;
  Drawing d;
  SDL_Texture* picture = d.Texture(SDL_TEXTUREACCESS_STREAMING, kScreenWidth, 2 * kScreenHeight);
  auto now = std::make_unique<ScreenAttributes>();
  auto shown = std::make_unique<ShownFrame>();
  int i = 0;
  long rows = 0;
  for (auto _ : state) {
    const Platform& pc = two.screens[i++ % 2];
    ShownAttributes(pc, true, *now);
    const std::vector<RowRun> runs = TakeChangedRows(*now, pc.display.palette, *shown);
    const auto words = PaletteWords(shown->palette);
    for (const RowRun& run : runs) {
      const SDL_Rect r{0, run.first * 2, kScreenWidth, (run.end - run.first) * 2};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(picture, &r, &pixels, &pitch) != 0) continue;
      ConvertRows(shown->attributes, words, run, 1, 2, pixels, pitch);
      SDL_UnlockTexture(picture);
      rows += run.end - run.first;
    }
    d.Show(picture);
  }
  state.counters["rows converted per frame"] =
      benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
  SDL_DestroyTexture(picture);
}
BENCHMARK(IdleFrameRows)->Name("idle frame: changed rows, scaled once (now)");

// Collects the median of each benchmark's repetitions for the ratio table.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median;  // ns per iteration
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        median[run.run_name.function_name] = run.GetAdjustedCPUTime();
  }
};

void PrintRatios(const std::map<std::string, double>& m) {
  auto ratio = [&](const char* figure, const char* reference) {
    const auto f = m.find(figure), r = m.find(reference);
    if (f == m.end() || r == m.end()) return;
    std::printf("  %-52s %10.1f us  %6.2f x  %s\n", figure, f->second / 1000,
                f->second / r->second, reference);
  };
  std::printf("\nTALVINE figures (medians; ratio to the reference of the same run)\n");
  ratio("chart pass: 2100 objects drawn", "reference: 2100 sin + cos");
  ratio("chart pass: 2100 main-loop passes", "reference: 2100 sin + cos");
  ratio("refresh: panel, page shown, chart wiped", "reference: 2100 sin + cos");
  ratio("placing 2100 objects: per-object trigonometry", "reference: 2100 sin + cos");
  ratio("placing 2100 objects: turned sky", "reference: 2100 sin + cos");
  ratio("idle frame: whole screen, scaled twice (before)", "reference: one empty 640x350 frame upload");
  ratio("idle frame: changed rows, scaled once (now)", "reference: one empty 640x350 frame upload");
}

}  // namespace
}  // namespace talvine

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i)
    repetitionsGiven = repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  talvine::Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  talvine::PrintRatios(collector.median);
  benchmark::Shutdown();
  return 0;
}
