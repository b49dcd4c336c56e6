/*
 * Turns clicks on the collection grid and the board's popup into engine calls, reaching controls,
 * boxes and other windows through window_. A grid command looks its collection up from the row's
 * index path; renumbering, checking and rebuilding then write the index. A new collection is built
 * by job_ on its own thread: ButtonNewClick starts it, Poll or WaitForJob sees it end, and
 * FinishBuild saves and lists it. Verifications stay on the window's thread, where LongWork
 * reports the steps and carries the stop request. Commands that use the hunt tree hold lock_,
 * running hand_overs_ while they wait for it.
 */
#include "window/collectioncommands.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "collections/setops.h"
#include "engine/huntcollection.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "support/lockhandover.h"
#include "window/dialsettings.h"
#include "window/jobprogress.h"

namespace glanoir {
namespace {

// The pause between two runs of the hand-overs while this thread waits for the build's thread: it
// keeps the wait from spinning, yet messages are still served often.
constexpr auto kJobWaitSlice = std::chrono::milliseconds(5);

// The error boxes of the set operations, shown by the window.
class WindowBoxes : public MessageBoxPort {
 public:
  explicit WindowBoxes(CollectionWindow& window) : window_(window) {}
  void ShowError(const std::string& text, const std::string& caption) override {
    window_.Error(text, caption);
  }

 private:
  CollectionWindow& window_;
};

// Strips separators of both kinds from the end: "/photos//" gives "/photos". A single character is
// left alone, so the root "/" does not become an empty path.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// The popup node's address, read under the lock: workers change the tree.
std::string UrlOf(TWinHTTP& node, CommandLock& lock, const std::function<void()>& hand_overs) {
  const HandOverLockHold hold(&lock, hand_overs);
  // The returned copy is made before `hold` is destroyed, so the caller can use the text after the
  // lock is released.
  return node.Url;
}

}  // namespace

// The hourglass for a scope.
// A verification's progress on the window's thread: its line in the status bar, the
// window's events between two steps, and Stop. One at a time; a command asked for while
// one runs (the window holds the user's input back, so only a test could) is refused.
class CollectionCommands::LongWork : public ProgressPort {
 public:
  // When another long work runs, running_ stays false and nothing is touched: the flags, the line
  // and the window's state belong to the first one. The caller must test Running before it starts.
  LongWork(CollectionCommands& owner, const char* label) : owner_(owner), label_(label) {
    if (owner_.long_work_) return;
    owner_.long_work_ = true;
    // Clears the request left by an earlier stopped work, which would otherwise end this one at
    // once.
    owner_.stop_long_work_ = false;
    running_ = true;
    owner_.window_.BeginLongWork();
  }
  ~LongWork() override {
    // A refused object must not end the work that is really running.
    if (!running_) return;
    owner_.long_work_ = false;
    owner_.long_work_line_.clear();
    owner_.window_.EndLongWork();
  }
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // False when another long work runs.
  [[nodiscard]] bool Running() const { return running_; }
  [[nodiscard]] bool Stopped() const { return owner_.stop_long_work_; }

  // Restarts the count, so that one object can serve several verifications in a row, as the check
  // against the rows below needs.
  void SetMaximum(int maximum) override {
    maximum_ = maximum;
    done_ = 0;
    Step();
  }
  void Advance() override {
    ++done_;
    Step();
  }
  // The stop is reported here as a flag and not thrown as the build job's port does, so the caller
  // goes on to write the index after a stop.
  bool StopRequested() const override { return owner_.stop_long_work_; }

 private:
  void Step() {
    // After SetMaximum(2000) and 312 calls of Advance, the English line reads "Checking 312 /
    // 2,000". It is kept in the owner because JobLine returns it too.
    owner_.long_work_line_ =
        std::string(label_) + " " + GroupedCount(done_) + " / " + GroupedCount(maximum_);
    // The window processes its events inside this call, so StopJob can run here and set the flag
    // read afterwards. Plain bools are enough, since it all happens on one thread.
    owner_.window_.LongWorkStep(owner_.long_work_line_);
  }

  CollectionCommands& owner_;
  const char* label_;
  bool running_ = false;
  int64_t maximum_ = 0;
  int64_t done_ = 0;
};

// The destructor turns the hourglass off on every way out of the scope, an early return or an
// exception included.
class CollectionCommands::Busy {
 public:
  explicit Busy(CollectionWindow& window) : window_(window) { window_.SetBusy(true); }
  ~Busy() { window_.SetBusy(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  CollectionWindow& window_;
};

// Empty sets count among the skipped ones. With sets of 2, 0 and 4 items, skipping 1 starts at the
// empty set and gives the first item of the third. The search does not wrap round: null comes back
// when only sets before the start have items.
TSerieItem* FirstShownItem(const TCollec& collec, size_t skipped_sets) {
  TSerie* set = collec.FirstSet();
  for (size_t k = 0; k < skipped_sets && set != nullptr; ++k) set = TCollec::NextStored(set);
  for (; set != nullptr; set = TCollec::NextStored(set)) {
    if (set->Count() > 0) return NextItem(*set, nullptr);
  }
  return nullptr;
}

CollectionCommands::CollectionCommands(CollectionWindow& window, CommandLock& lock,
                                       std::function<void()> hand_overs, unsigned build_workers)
    : window_(window),
      lock_(lock),
      hand_overs_(std::move(hand_overs)),
      build_workers_(build_workers) {}

CollectionCommands::~CollectionCommands() {
  if (!job_) return;
  job_->Stop();
  // The build's console messages wait for this thread: run them while it ends.
  while (job_->State() == CollectionBuildJob::Outcome::kRunning) {
    if (hand_overs_) hand_overs_();
    std::this_thread::sleep_for(kJobWaitSlice);
  }
  // Run stores the outcome as its last statement, so the join in the job's destructor is short. A
  // build that ended but was not polled is destroyed here as well.
  job_.reset();
}

TCollec* CollectionCommands::CollectionOfRow(int row) const {
  const std::vector<CollectionRow> rows = window_.Rows();
  // Row 1 is element 0. The header (0), no row (-1) and a row past the end all give null, which
  // callers take as nothing to do.
  if (row < 1 || static_cast<size_t>(row) > rows.size()) return nullptr;
  return FindCollectionByIndex(rows[static_cast<size_t>(row) - 1].index_path);
}

TCollec* CollectionCommands::Current() const { return CollectionOfRow(window_.CurrentRow()); }

// On none the box has already been shown, so callers just return. They ask before any work starts,
// which leaves the collection untouched by a bad text.
std::optional<int32_t> CollectionCommands::Interval() const {
  const std::string text = window_.IntervalText();
  const std::optional<int32_t> interval = ParseEditInteger(text);
  if (!interval) window_.ConversionError(text);
  return interval;
}

// ---- the tab's buttons --------------------------------------------------------------

void CollectionCommands::ButtonNewClick() {
  // job_ stays set until FinishBuild, so this also refuses a new build while a finished one still
  // waits for Poll.
  if (job_) {
    // One build at a time: the running one is in the status bar.
    MainConsole.Print("%s",
                      Tr("une construction est déjà en cours\n", "a build is already running\n"));
    return;
  }
  const std::optional<std::string> folder =
      window_.ChooseFolder(Tr("Sélectionnez le répertoire racine de la collection",
                              "Select the root folder for your collection"));
  if (!folder) return;
  const CollectionAnswer answer = window_.AskYesNoCancel(
      Tr("Voulez vous pouvoir reconnaître des images similaires ?\nSi le répertoire contient des "
         "images, le temps de construction\npeut être très long",
         "Do you wan't to be able to identify similar pictures ?\nIf the folder contains picture, "
         "the building time can be\nvery long"),
      Tr("Construction de collection", "Collection building"));
  if (answer == CollectionAnswer::kCancel) return;
  auto collec = std::make_unique<TCollec>();
  // On the still empty collection: the build then computes a signature for every file.
  if (answer == CollectionAnswer::kYes) ComputeSignatures(*collec, nullptr);
  window_.ShowConsole();
  job_ = std::make_unique<CollectionBuildJob>(std::move(collec), *folder, window_.ExtensionsText(),
                                              build_workers_);
  // Called once job_ is set, so that JobRunning already answers true when the window reacts.
  window_.JobChanged();
}

std::string CollectionCommands::JobLine() const {
  // A verification can run while a build is under way; its line then takes the place of the
  // build's.
  if (long_work_) return long_work_line_;
  return job_ ? BuildJobLine(*job_) : std::string();
}

void CollectionCommands::StopJob() {
  if (job_) job_->Stop();
  // Only set while a long work runs. With a build and a verification both under way, one call
  // stops both.
  if (long_work_) stop_long_work_ = true;
}

bool CollectionCommands::Poll() {
  if (!job_ || job_->State() == CollectionBuildJob::Outcome::kRunning) return false;
  // A build that ended during a verification is finished after it: its index dialog must
  // not open inside one of the verification's steps.
  if (long_work_) return false;
  FinishBuild();
  return true;
}

void CollectionCommands::WaitForJob() {
  while (job_ && job_->State() == CollectionBuildJob::Outcome::kRunning) {
    if (hand_overs_) hand_overs_();
    std::this_thread::sleep_for(kJobWaitSlice);
  }
  (void)Poll();
}

void CollectionCommands::FinishBuild() {
  // A copy, since Folder returns a reference into the job, which is destroyed two lines below
  // while the text is needed to the end.
  const std::string folder = job_->Folder();
  std::unique_ptr<TCollec> collec = job_->Take();
  // Emptied before the index dialog opens: a Poll that arrives meanwhile finds no job and cannot
  // finish the same build twice.
  job_.reset();
  window_.JobChanged();
  // Take gives null for a failed build as for a stopped one, so both end with this message.
  if (!collec) {
    MainConsole.PrintColor(kColourRed, Tr("Construction arrêtée %s\n", "Build stopped %s\n"),
                           folder.c_str());
    return;
  }
  const std::optional<std::string> name = window_.ChooseIndexToSave();
  // Without a name the build is lost: the collection goes with `collec`.
  if (!name) return;
  (void)WriteIndexAs(*collec, *name);
  // This must equal the path in the row appended next, because CollectionOfRow finds the
  // collection by it.
  collec->IndexPath = *name;
  window_.AppendRow({"", *name, folder});
  window_.SetModified();
  MainConsole.Print(Tr("%s enregistré\n", "%s saved\n"), name->c_str());
  // Listed: the global list owns it now, the row's removal destroys it.
  (void)collec.release();
}

void CollectionCommands::ButtonAjouterClick() {
  const std::optional<std::string> path = window_.ChooseIndexToOpen();
  if (!path) return;
  auto collec = std::make_unique<TCollec>();
  if (!ReadIndexFrom(*collec, *path)) return;  // said in red; the collection goes
  collec->IndexPath = *path;
  window_.AppendRow({"", *path, collec->Root});
  window_.SetModified();
  (void)collec.release();
}

void CollectionCommands::ButtonRechargerClick() {
  const Busy busy(window_);
  const std::vector<CollectionRow> rows = window_.Rows();
  for (size_t k = 0; k < rows.size(); ++k) {
    TCollec* collec = CollectionOfRow(static_cast<int>(k) + 1);
    // A row without a collection is passed over. Only a failed read goes on to the clearing below.
    if (collec == nullptr || ReadIndex(*collec)) continue;
    // Listed still, but empty: half an index would be taken for the collection.
    collec->Clear();
    collec->ForgetSearchIndex();
  }
}

void CollectionCommands::ButtonSerieClick() {
  window_.OpenSetBrowser(nullptr, BrowserOpening::kEmpty);
}

// The order of the rows matters: a check against other collections uses those below the current
// row.
void CollectionCommands::GridCollectionsRowMoved() { window_.SetModified(); }

// ---- the grid's popup ---------------------------------------------------------------

void CollectionCommands::Delete2Click() {
  const int row = window_.CurrentRow();
  TCollec* collec = CollectionOfRow(row);
  if (collec == nullptr) return;
  // Its files stay; only the open collection goes.
  std::unique_ptr<TCollec> closing(collec);
  // Destroyed before the row goes; the row number was taken beforehand and still holds, as nothing
  // has moved yet.
  closing.reset();
  window_.RemoveRow(row);
  window_.SetModified();
}

void CollectionCommands::Renumrote1Click() {
  TCollec* collec = Current();
  if (collec == nullptr) return;
  const std::optional<int32_t> interval = Interval();
  if (!interval) return;
  window_.ShowConsole();
  const Busy busy(window_);
  (void)RenumberCollection(*collec, *interval);
  (void)WriteIndex(*collec, nullptr);
  MainConsole.Print("%s", Tr("fin de numérotation\n", "end of renumbering\n"));
}

void CollectionCommands::Vrifie1Click() {
  TCollec* collec = Current();
  if (collec == nullptr) return;
  const std::optional<int32_t> interval = Interval();
  if (!interval) return;
  // Current gave a collection, so the row is within 1 and the row count and the subtraction stays
  // in range: row 3 reads element 2.
  const std::string index =
      window_.Rows()[static_cast<size_t>(window_.CurrentRow()) - 1].index_path;
  // Made outside the try block so that it outlives it; the handler's message is printed before the
  // long work ends.
  LongWork work(*this, Tr("Vérification", "Checking"));
  if (!work.Running()) return;
  try {
    window_.ShowConsole();
    MainConsole.Print("Verification %s\n", index.c_str());
    (void)VerifyCollection(*collec, *collec, *interval, 0, &work);
    // What was verified before a stop is kept: the index says how the collection is now.
    (void)WriteIndex(*collec, nullptr);
    if (work.Stopped()) {
      MainConsole.PrintColor(kColourRed, Tr("Vérification arrêtée %s\n", "Check stopped %s\n"),
                             index.c_str());
      return;
    }
    MainConsole.Print(Tr("Sauvegardé Verification terminée %s\n", "Saved Check finished %s\n"),
                      index.c_str());
  } catch (const std::exception& error) {
    // A failure ends the command, not the program; the long work ends with it.
    MainConsole.PrintColor(kColourRed, "crash verification: %s\n", error.what());
  }
}

void CollectionCommands::Vrifieaveclesprcdants1Click() {
  const int row = window_.CurrentRow();
  TCollec* collec = CollectionOfRow(row);
  if (collec == nullptr) return;
  const std::optional<int32_t> interval = Interval();
  if (!interval) return;
  LongWork work(*this, Tr("Vérification", "Checking"));
  if (!work.Running()) return;
  try {
    window_.ShowConsole();
    const int rows = static_cast<int>(window_.Rows().size());
    // The references are the rows under the current one: from row 2 of 5 they are 3, 4 and 5. From
    // the last row there are none, and only the tree and the index are redone.
    for (int below = row + 1; below <= rows && !work.Stopped(); ++below) {
      TCollec* reference = CollectionOfRow(below);
      if (reference == nullptr) continue;
      (void)VerifyCollection(*collec, *reference, *interval, 0, &work);
      (void)WriteIndex(*reference, nullptr);
    }
    // Done once after all the references, also after a stop, and before the index is written.
    RebuildTree(*collec);
    (void)WriteIndex(*collec, nullptr);
    if (work.Stopped()) {
      MainConsole.PrintColor(kColourRed, "%s", Tr("vérification arrêtée\n", "check stopped\n"));
      return;
    }
    MainConsole.Print("%s", Tr("fin de vérification\n", "end of check\n"));
  } catch (const std::exception& error) {
    // A failure ends the command, not the program; the long work ends with it.
    MainConsole.PrintColor(kColourRed, "crash verification: %s\n", error.what());
  }
}

void CollectionCommands::Changerderpertoire1Click() {
  const int row = window_.CurrentRow();
  TCollec* collec = CollectionOfRow(row);
  if (collec == nullptr) return;
  const std::optional<std::string> folder =
      window_.ChooseFolder(Tr("Sélectionnez le répertoire racine de la collection",
                              "Select the root folder for the collection"));
  if (!folder) return;
  // Nothing moves and nothing is read again: the index now says the files are there.
  collec->Root = WithoutTrailingSeparator(*folder);
  // The row shows the folder as it was chosen, while Root has lost its trailing separators.
  window_.SetRowRoot(row, *folder);
  (void)WriteIndex(*collec, nullptr);
}

void CollectionCommands::Reconstruire1Click() {
  TCollec* collec = Current();
  if (collec == nullptr) return;
  const std::string index =
      window_.Rows()[static_cast<size_t>(window_.CurrentRow()) - 1].index_path;
  window_.ShowConsole();
  const Busy busy(window_);
  MainConsole.Print(Tr("Reconstruction %s\n", "Rebuild %s\n"), index.c_str());
  // Runs on the window's thread without a progress port, so there is no status line and StopJob
  // does not reach it.
  Refresh(*collec, window_.ExtensionsText(), build_workers_);
  (void)WriteIndex(*collec, nullptr);
  MainConsole.Print(Tr("Sauvegardé Reconstruction terminée %s\n", "Save, rebuild finished %s\n"),
                    index.c_str());
}

void CollectionCommands::OpenAt(TCollec& collec, bool random, uint64_t seed) {
  size_t skipped = 0;
  if (random) {
    const size_t sets = collec.Count();
    std::mt19937_64 generator(seed);
    // Both bounds are included: 5 sets give 0 to 4. Without the test for zero, sets - 1 would wrap
    // round to a huge number.
    skipped = sets == 0 ? 0 : std::uniform_int_distribution<size_t>(0, sets - 1)(generator);
  }
  TSerieItem* item = FirstShownItem(collec, skipped);
  if (item != nullptr) window_.OpenSetBrowser(item, BrowserOpening::kSetsOnFour);
}

void CollectionCommands::Ouvrirunrpertoire1Click() {
  if (TCollec* collec = Current()) OpenAt(*collec, false, 0);
}

void CollectionCommands::Ouvrirenalatoire1Click(std::optional<uint64_t> seed) {
  TCollec* collec = Current();
  if (collec == nullptr) return;
  const uint64_t value =
      seed ? *seed
           : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  OpenAt(*collec, true, value);
}

void CollectionCommands::CollectionCorrelationClick() {
  if (TCollec* collec = Current()) window_.OpenCorrelation(*collec, nullptr);
}

// ---- the board's submenu ------------------------------------------------------------

void CollectionCommands::Collectionner1Click(TWinHTTP* popup, bool similar) {
  // No worker changes the hunt tree meanwhile.
  const HandOverLockHold hold(&lock_, hand_overs_);
  // Comes before the test for null, so the modified mark is set even when there is no popup node.
  window_.SetModified();
  const Busy busy(window_);
  if (popup == nullptr) return;
  try {
    // An exact search uses 0.0 and never reads the edit. The read may throw on a bad text, hence
    // its place inside the try block.
    const double threshold = similar ? window_.SimilarThreshold() : 0.0;
    const std::optional<int32_t> interval = ParseEditInteger(window_.IntervalText());
    // A bad interval leaves through the handler below, with a console line instead of the
    // conversion box that Interval shows.
    if (!interval) throw std::invalid_argument("interval");
    std::vector<TCollec*> listed;
    const int rows = static_cast<int>(window_.Rows().size());
    for (int row = 1; row <= rows; ++row) {
      if (TCollec* collec = CollectionOfRow(row)) listed.push_back(collec);
    }
    (void)MatchHunt(*popup, listed, *interval, threshold,
                    [this](TCollec&) { window_.Warn(NotIndexedText(), NotIndexedCaption()); });
  } catch (...) {
    MainConsole.Print("crash Collectionner\n");
  }
}

void CollectionCommands::Ranger1Click(TWinHTTP* popup) {
  const HandOverLockHold hold(&lock_, hand_overs_);
  window_.SetModified();
  if (popup == nullptr) return;
  try {
    const Busy busy(window_);
    const std::optional<int32_t> interval = ParseEditInteger(window_.IntervalText());
    if (!interval) throw std::invalid_argument("interval");
    HuntWebNodes web_nodes;
    std::unique_ptr<TCollec> hunt = MakeCollection(*popup, &web_nodes);
    WindowBoxes boxes(window_);
    // The walk ends at the first empty set, not only at the end of the list.
    for (TSerie* set = hunt->FirstSet(); set != nullptr && set->Count() > 0;) {
      // The set may go once emptied into its destination.
      TSerie* next = TCollec::NextStored(set);
      // A prefix "abc" presets "abc*"; an empty prefix would give a bare "*", which is replaced by
      // "*.*".
      std::string preset = set->Prefix + "*";
      if (preset == "*") preset = "*.*";
      const std::optional<std::string> destination = window_.ChooseMergeDestination(preset);
      // A cancelled dialog leaves this set where it is and the loop goes on with the next one.
      if (destination) {
        TCollec* into = MoveToDestination(*destination, *set, *interval, &boxes);
        // Outside every listed collection: the sets filed before stay filed and saved.
        if (into == nullptr) break;
        (void)WriteIndex(*into, nullptr);
      }
      set = next;
    }
    hunt.reset();
    MainConsole.Print("%s", Tr("fin de rangement\n", "end of store\n"));
  } catch (...) {
    MainConsole.Print("crash Collectionner\n");
  }
}

void CollectionCommands::Nav1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  try {
    // The lock is held only while the address is copied, not during the search or while the
    // browser opens. An address found in no collection opens nothing.
    if (TSerieItem* item = FindItemByPath(UrlOf(*popup, lock_, hand_overs_))) {
      window_.OpenSetBrowser(item, BrowserOpening::kAuto);
    }
  } catch (...) {
    MainConsole.Print("crash collection navigate\n");
  }
}

void CollectionCommands::Corlation1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  try {
    TSerieItem* item = FindItemByPath(UrlOf(*popup, lock_, hand_overs_));
    if (item != nullptr && item->Collection() != nullptr) {
      window_.OpenCorrelation(*item->Collection(), item);
    }
  } catch (...) {
    MainConsole.Print("crash shell execute\n");
  }
}

}  // namespace glanoir
