/*
 * The destination pointer is the whole state of the mode: while it is null a drop chooses a set,
 * otherwise a drop merges into it. For a merge, Drop checks the interval once, then MergeOne
 * resolves each path to its set, merges that set, detaches it if it was left empty and writes the
 * indexes. Sets can go at other times too, so the object observes destruction for its whole life
 * and SetGoing clears the pointer before it can dangle.
 */
#include "window/renamemerge.h"

#include <charconv>
#include <memory>

#include "collections/collection.h"
#include "collections/collectionindex.h"
#include "collections/setops.h"
#include "support/console.h"

namespace glanoir {

namespace {

void ReportNotFound(const std::string& path) {
  MainConsole.PrintColor(
      kColourRed, Tr("%s non trouvé dans les collections\n", "%s not found in the collections\n"),
      path.c_str());
}

}  // namespace

std::optional<int32_t> ParseInterval(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus, so a plus is removed first: " +12 " is read
  // as 12.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Blanks alone, or a lone plus, end here as no number.
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not a digit, so "12a" gives 12 but is refused
  // because the end was not reached. 2147483648 is refused as out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

RenameMerge::RenameMerge() { SubscribeDestruction(*this); }

RenameMerge::~RenameMerge() { UnsubscribeDestruction(*this); }

void RenameMerge::SetGoing(TSerie& set) noexcept {
  if (&set == destination_) destination_ = nullptr;
}

void RenameMerge::ModeChanged(bool checked) {
  destination_ = nullptr;
  if (checked) {
    MainConsole.PrintText(Tr("Déposer ici un des fichiers de la série destination où fusionner\n",
                             "Drop here one of the destination files of the set where to merge\n"));
  } else {
    MainConsole.PrintText(Tr("Arrêt des fusions\n", "Stop the merges\n"));
  }
}

RenameMerge::DropOutcome RenameMerge::Drop(const std::vector<std::string>& paths,
                                           std::string_view interval_text) {
  // An empty drop changes nothing and only reports which step the mode is at.
  if (paths.empty())
    return destination_ == nullptr ? DropOutcome::kWaiting : DropOutcome::kDestination;
  if (destination_ == nullptr) {
    // Only the first file of this drop names the destination; the others are ignored.
    const std::string& first = paths.front();
    TSerieItem* item = FindItemByPath(first);
    // An item that belongs to no set cannot name a destination, so it is reported like an unknown
    // path.
    if (item == nullptr || item->Set() == nullptr) {
      ReportNotFound(first);
      return DropOutcome::kWaiting;
    }
    destination_ = item->Set();
    MainConsole.Print(Tr("Déposer un fichier de la série à fusionner avec %s\n",
                         "Drop a file of the set to merge with %s\n"),
                      first.c_str());
    MainConsole.PrintText(
        Tr("puis décocher fusion pour arrêter\n", "then uncheck merge to stop\n"));
    return DropOutcome::kDestination;
  }

  const std::optional<int32_t> interval = ParseInterval(interval_text);
  // Checked before any file is touched. The destination stays chosen, so the same files can be
  // dropped again once the number is corrected.
  if (!interval) {
    const std::string text(interval_text);
    MainConsole.PrintColor(
        kColourRed,
        Tr("'%s' n'est pas une valeur entière correcte\n", "'%s' is not a valid integer value\n"),
        text.c_str());
    return DropOutcome::kRefused;
  }
  // A number that parses can still be turned down here, with the destination kept in the same way.
  if (!IntervalAccepted(*interval)) return DropOutcome::kRefused;
  for (const std::string& path : paths) {
    // A write of the index may fail, and a set may go with its last file: the destination
    // is looked at again for each file.
    if (destination_ == nullptr) break;
    MergeOne(path, *interval);
  }
  // Cleared even if some paths were passed over, so the next drop starts again by choosing a
  // destination.
  destination_ = nullptr;
  return DropOutcome::kMerged;
}

void RenameMerge::MergeOne(const std::string& path, int32_t interval) {
  // Looked up only when its turn comes, since the merge of an earlier path may have changed what
  // this one belongs to.
  TSerieItem* item = FindItemByPath(path);
  TSerie* source = item != nullptr ? item->Set() : nullptr;
  if (source == nullptr) {
    ReportNotFound(path);
    return;
  }
  // Without this test the destination would be merged with itself and, if left empty, detached as
  // a source.
  if (source == destination_) {
    MainConsole.Print(
        Tr("%s est déjà dans la série destination\n", "%s is already in the destination set\n"),
        path.c_str());
    return;
  }
  // Taken before the merge, because the source may be detached below and must not be read after
  // that.
  TCollec* const source_collec = source->Collection();
  (void)MergeSet(*destination_, *source, interval);
  if (source->Count() == 0) {
    // A merge into a collection that is not writable renames in place and keeps the
    // items; only a set left empty goes.
    NotifySetReplaced(*source, destination_);
    (void)DblCollection2::Detach(source);
  }
  TCollec* const collec = destination_->Collection();
  if (collec != nullptr) (void)WriteIndex(*collec, nullptr);
  // The files left another collection: its index would otherwise still list them.
  if (source_collec != nullptr && source_collec != collec && !source_collec->IndexPath.empty()) {
    (void)WriteIndex(*source_collec, nullptr);
  }
}

}  // namespace glanoir
