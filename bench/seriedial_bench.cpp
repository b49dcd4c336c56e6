// The set browser window on a set of 2 000 photo-sized JPEGs (1152 x 864), offscreen:
// the first view (layout of the whole set from the files' headers, then the pictures in
// sight decoded), the paint of one scrolling frame once decoded, and the memory the
// decoded pictures take against the picture budget.
//   seriedial_bench [--pictures=N] [--picture_folder=DIR]
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <benchmark/benchmark.h>

#include "bench/benchpictures.h"
#include "collections/collectionbuild.h"
#include "ui/seriedial.h"

namespace glanoir {
namespace {

bench::PictureOptions g_options{2000, ""};

struct Fixture {
  std::unique_ptr<bench::PictureFolder> folder;
  std::unique_ptr<TCollec> collec;
};

Fixture& Shared() {
  static Fixture fixture = [] {
    Fixture f;
    f.folder = std::make_unique<bench::PictureFolder>(g_options, "seriedial");
    f.collec = std::make_unique<TCollec>();
    Build(*f.collec, f.folder->Path(), ".jpg,", 0);
    return f;
  }();
  return fixture;
}

// Paints until every image in sight shows its picture; false after 20 s.
bool PaintUntilReady(TSerieDial& dial) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    (void)dial.Canvas().grab();
    if (dial.Canvas().PaintedReady() == dial.Canvas().PaintedImages()) return true;
    if (waited.elapsed() > 20000) return false;
    QTest::qWait(1);
  }
}

void BM_FirstView(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string first = f.folder->Files().front();
  for (auto _ : state) {
    TSerieDial dial;
    dial.resize(1200, 800);
    dial.show();
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    dial.Browser().ShowFile(first);
    dial.Browser().ShowSetOnLines(3);
    const auto laid = std::chrono::steady_clock::now();
    (void)dial.Canvas().grab();  // the first paint: placeholders where pictures are missing
    const auto painted = std::chrono::steady_clock::now();
    if (!PaintUntilReady(dial)) state.SkipWithError("pictures never came");
    const auto ready = std::chrono::steady_clock::now();
    const auto ms = [](auto a, auto b) {
      return std::chrono::duration<double, std::milli>(b - a).count();
    };
    state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
    state.counters["images"] = static_cast<double>(dial.Browser().Images().size());
    state.counters["in_sight"] = static_cast<double>(dial.Canvas().PaintedImages());
    state.counters["layout_ms"] = ms(start, laid);
    state.counters["first_paint_ms"] = ms(start, painted);
    state.counters["decoded_in_sight_ms"] = ms(start, ready);
  }
}
BENCHMARK(BM_FirstView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
  Fixture& f = Shared();
  TSerieDial dial;
  dial.resize(1200, 800);
  dial.show();
  dial.Browser().ShowFile(f.folder->Files().front());
  dial.Browser().ShowSetOnLines(3);
  auto* bar = dial.findChild<QScrollBar*>("ScrollBox1HorzScrollBar");
  // Scrolling step by step, each step's pictures decoded before the frame is timed.
  int64_t frames = 0;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bar->setValue(bar->value() + 40 < bar->maximum() ? bar->value() + 40 : 0);
    if (!PaintUntilReady(dial)) state.SkipWithError("pictures never came");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    dial.Browser().Scrolled();
    (void)dial.Canvas().grab();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
    ++frames;
  }
  BrowserPictures& pictures = TSerieDial::Pictures();
  state.counters["worst_frame_ms"] = worst;
  state.counters["held_MiB"] = static_cast<double>(pictures.HeldBytes()) / (1 << 20);
  state.counters["budget_MiB"] = static_cast<double>(pictures.Budget()) / (1 << 20);
  state.counters["decodes"] = static_cast<double>(pictures.Decodes());
  (void)frames;
}
BENCHMARK(BM_ScrollFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glanoir

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  glanoir::bench::TakePictureOptions(argc, argv, glanoir::g_options);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
