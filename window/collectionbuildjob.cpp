#include "window/collectionbuildjob.h"

#include <exception>

#include "collections/collectionbuild.h"
#include "collections/ports.h"
#include "support/console.h"
#include "window/jobprogress.h"

namespace glanoir {
namespace {

// Thrown out of the build by the progress port when Stop was asked: the build's own
// workers stop and join as it unwinds.
struct BuildStopped {};

}  // namespace

class CollectionBuildJob::Progress : public ProgressPort {
 public:
  explicit Progress(CollectionBuildJob& job) : job_(job) {}
  void SetMaximum(int maximum) override {
    job_.total_.store(maximum);
    job_.done_.store(0);
    if (job_.stop_.load()) throw BuildStopped{};
  }
  void Advance() override {
    job_.done_.fetch_add(1);
    if (job_.stop_.load()) throw BuildStopped{};
  }

 private:
  CollectionBuildJob& job_;
};

CollectionBuildJob::CollectionBuildJob(std::unique_ptr<TCollec> collec, std::string folder,
                                       std::string extensions, unsigned workers)
    : collec_(std::move(collec)),
      folder_(std::move(folder)),
      extensions_(std::move(extensions)),
      workers_(workers) {
  // Out of the global list while another thread fills it; Take lists it again.
  collec_->Unlink();
  thread_ = std::jthread([this] { Run(); });
}

CollectionBuildJob::~CollectionBuildJob() {
  Stop();
  if (thread_.joinable()) thread_.join();
  // Listed again so that its destruction leaves the list as every collection does.
  if (collec_) (void)Collections.Append(collec_.get());
}

void CollectionBuildJob::Run() {
  Outcome outcome = Outcome::kBuilt;
  try {
    Progress progress(*this);
    Build(*collec_, folder_, extensions_, workers_, &progress);
  } catch (const BuildStopped&) {
    outcome = Outcome::kStopped;
  } catch (...) {
    outcome = Outcome::kFailed;
  }
  outcome_.store(outcome);
}

std::unique_ptr<TCollec> CollectionBuildJob::Take() {
  if (thread_.joinable()) thread_.join();
  if (!collec_) return nullptr;
  (void)Collections.Append(collec_.get());
  if (outcome_.load() != Outcome::kBuilt) {
    collec_.reset();
    return nullptr;
  }
  return std::move(collec_);
}

std::string BuildJobLine(const CollectionBuildJob& job) {
  if (job.StopAsked()) return Tr("Construction arrêtée…", "Stopping the build…");
  return std::string(Tr("Construction ", "Building ")) + GroupedCount(job.Done()) + " / " +
         GroupedCount(job.Total());
}

}  // namespace glanoir
