// The board of the main window at scale, on the offscreen platform:
// - BM_BoardPaint: pages of 100 pictures each with their thumbnails already decoded, made
//   in the window's tree, laid out by one refresh of the board (refresh_ms), then one full
//   paint of a 1600 x 1000 board per iteration (the time per iteration is a frame), with
//   the board at its top (0) and scrolled to its middle, both ways (1).
// - BM_BoardOpenHunt: a hunt file of one gallery page with N picture links and no
//   thumbnails, from opening it to an idle window with the board painted (one run), and
//   the memory the process holds afterwards (rss_mb; rss_peak_mb is the process's peak so
//   far, so run one size per process to read it).
// GLANOIR_SCREENSHOTS=folder saves the last frame of each paint there.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "board/board.h"
#include "engine/huntfile.h"
#include "engine/huntsettings.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "platform/picturecodec.h"
#include "support/lockhandover.h"
#include "support/mainthreadqueue.h"
#include "ui/dial.h"
#include "ui/dialogs.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

constexpr int kImagesPerPage = 100;
constexpr QSize kBoardSize{1600, 1000};

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double RssMb() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "glanoir-board-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

MainThreadQueue& Queue() {
  static MainThreadQueue queue;
  return queue;
}

void RunEvents() {
  Queue().RunPending();
  QApplication::processEvents();
}

// The main window with its own registry and destination folders, its board 1600 x 1000.
class Window {
 public:
  Window() {
    setenv("GLANOIR_REGISTRY_DIR", registry_.Path().c_str(), 1);
    TDial::Options options;
    options.arguments = {"glanoir"};
    options.queue = &Queue();
    options.dialogs = &dialogs_;
    dial_ = std::make_unique<TDial>(options);
    dial_->Controls().RepertoireDestination->setText(QString::fromStdString(folder_.Path()));
    dial_->show();
    RunEvents();
    dial_->FichierNouveauClick();
    for (int i = 0; i < 3; ++i) {
      const QSize missing = kBoardSize - dial_->Controls().PanelClient->contentsRect().size();
      if (missing.isNull()) break;
      dial_->resize(dial_->size() + missing);
      RunEvents();
    }
  }
  ~Window() {
    dialogs_.answers.push_back(Answer::kNo);
    dial_->close();
    dial_.reset();
    RunEvents();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  TDial& Dial() { return *dial_; }
  const std::string& Folder() const { return folder_.Path(); }
  [[nodiscard]] HandOverLockHold Hold() {
    return HandOverLockHold(&dial_->Lock(), [] { Queue().RunPending(); });
  }
  // One full paint of the board's container and what is on it.
  void Paint(QImage& into) {
    QWidget* board = dial_->Controls().PanelClient;
    into.fill(Qt::white);
    QPainter painter(&into);
    board->render(&painter);
  }
  [[nodiscard]] QSize BoardSize() const {
    return dial_->Controls().PanelClient->contentsRect().size();
  }

 private:
  TempFolder registry_;
  TempFolder folder_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<TDial> dial_;
};

std::shared_ptr<const Bitmap24> Thumbnail(int shade) {
  std::optional<Bitmap24> picture = Bitmap24::Create(96, 72);
  if (!picture) return nullptr;
  for (int y = 0; y < picture->Height(); ++y) {
    for (int x = 0; x < picture->Width(); ++x) {
      picture->SetPixel(x, y,
                        {static_cast<uint8_t>(x * 2 + shade), static_cast<uint8_t>(y * 3),
                         static_cast<uint8_t>(shade * 5)});
    }
  }
  return std::make_shared<const Bitmap24>(std::move(*picture));
}

void BM_BoardPaint(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  const bool middle = state.range(1) != 0;
  Window window;
  TDial& dial = window.Dial();
  HuntTree& tree = dial.Tree();
  // A few encoded thumbnails shared out among the nodes (bytes are per node).
  std::vector<std::vector<uint8_t>> encoded;
  for (int shade = 0; shade < 8; ++shade) {
    const std::shared_ptr<const Bitmap24> picture = Thumbnail(shade * 20);
    EncodeResult bytes = EncodePicture(PictureFormat::kJpeg, *picture);
    if (!bytes) {
      state.SkipWithError("encode");
      return;
    }
    encoded.push_back(std::move(bytes.bytes));
  }
  {
    const HandOverLockHold hold = window.Hold();
    TWinHTTP& root = *tree.Root();
    for (int p = 0; p * kImagesPerPage < tiles; ++p) {
      const std::string base = "http://gallery.test/" + std::to_string(p) + "/";
      TWinHTTP* page =
          TWinHTTP::Create(root, 1, "page " + std::to_string(p), true, "", base + "index.html");
      for (int i = 0; i < kImagesPerPage && p * kImagesPerPage + i < tiles; ++i) {
        TWinHTTP* image =
            TWinHTTP::Create(*page, 1, "", false, base + "t" + std::to_string(i) + ".jpg",
                             base + "big" + std::to_string(i) + ".jpg");
        (void)image->Thumbnail.SetBytes(tree.Thumbnails(), encoded[(p + i) % encoded.size()],
                                        PictureFormat::kJpeg);
      }
    }
  }
  const auto start = std::chrono::steady_clock::now();
  {
    const HandOverLockHold hold = window.Hold();
    dial.GetBoard().RefreshTree(*tree.Root());
  }
  RunEvents();
  state.counters["refresh_ms"] = Ms(std::chrono::steady_clock::now() - start);
  if (middle) {
    const HandOverLockHold hold = window.Hold();
    Board& board = dial.GetBoard();
    (void)board.ScrollVertical(ScrollCode::kPosition, board.VerticalBar().maximum / 2);
  }
  if (middle) {
    QScrollBar* bar = dial.Controls().HorizontalScrollBar;
    bar->setValue(bar->maximum() / 2);
  }
  RunEvents();
  QImage frame(window.BoardSize(), QImage::Format_RGB32);
  window.Paint(frame);  // decodes the thumbnails in sight
  for (auto _ : state) window.Paint(frame);
  // GLANOIR_SCREENSHOTS names a folder for the frame, to compare the look of two builds.
  if (const char* folder = getenv("GLANOIR_SCREENSHOTS")) {
    const std::string name = "board-bench-" + std::to_string(tiles) + (middle ? "-middle" : "-top");
    frame.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
  state.counters["tiles"] = tiles;
  state.counters["rss_mb"] = RssMb();
}
BENCHMARK(BM_BoardPaint)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BoardOpenHunt(benchmark::State& state) {
  const int pictures = static_cast<int>(state.range(0));
  Window window;
  const std::string file = window.Folder() + "/gallery.hunt";
  {
    // Written by a tree of its own, as an earlier session would have saved it.
    HuntSettings settings;
    settings.destination_folder = window.Folder();
    CommandLock lock;
    HuntTree tree(settings, lock);
    const CommandLockHold hold(&lock);
    TWinHTTP& root = tree.MakeRoot();
    const std::string base = "http://gallery.test/big/";
    TWinHTTP* page = TWinHTTP::Create(root, 1, "gallery", true, "", base + "index.html");
    for (int i = 0; i < pictures; ++i) {
      TWinHTTP::Create(*page, 1, "", false, "", base + "picture" + std::to_string(i) + ".jpg");
    }
    HuntFileHeader header;
    header.destination_folder = window.Folder();
    if (!WriteHuntFile(file, header, settings.scramble_key,
                       [&](std::ostream& out) { return WriteNodeList(root, out); })) {
      state.SkipWithError("write the hunt file");
      return;
    }
  }
  RunEvents();
  const double rss_before = RssMb();
  QImage frame(window.BoardSize(), QImage::Format_RGB32);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!window.Dial().ReadHunt(file)) state.SkipWithError("read the hunt file");
    window.Dial().RefreshNow();
    RunEvents();
    window.Paint(frame);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["pictures"] = pictures;
  state.counters["rss_mb"] = RssMb();
  state.counters["rss_added_mb"] = RssMb() - rss_before;
  state.counters["rss_peak_mb"] = PeakRssMb();
}
BENCHMARK(BM_BoardOpenHunt)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glanoir

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
