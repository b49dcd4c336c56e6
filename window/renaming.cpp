/*
 * Turns a list of dropped paths into renames on disk and gives back one record per path, in the
 * same order. In mask mode the widest number is measured over the whole list first, then each path
 * is padded, fitted to the masks, announced and renamed; lower-case mode goes straight from the
 * path to the rename. Both modes end in Perform, which sets the record's status and prints the
 * outcome. The functions that compute a name touch neither disk nor console, and no state is kept
 * between calls.
 */
#include "window/renaming.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "support/ansiext.h"
#include "support/console.h"
#include "support/filefailure.h"
#include "support/fileuti.h"

namespace glanoir {

namespace {

// A plain comparison does not depend on the locale and accepts negative char values, which
// std::isdigit must not be given.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "erreur" and why, in red. `error` is the errno of the rename, or of the date change when
// `renamed`.
void ReportFailure(const RenameRecord& record, int error) {
  MainConsole.PrintText(kColourRed, kStyleNone, Tr("erreur\n", "error\n"));
  // EEXIST is about the new name, so `to` is printed; the other errors are told about `from`.
  if (error == EEXIST) {
    MainConsole.PrintColor(
        kColourRed,
        Tr("%s existe déjà : il n'est pas remplacé\n", "%s already exists: it is not replaced\n"),
        record.to.c_str());
  } else {
    MainConsole.PrintColor(kColourRed,
                           Tr("%s n'a pas pu être renommé : %s\n", "%s could not be renamed: %s\n"),
                           record.from.c_str(), FileFailureReason(FailureOfErrno(error)).c_str());
  }
}

void ReportNames(const RenameRecord& record) {
  MainConsole.Print(Tr("Ancien nom=%s\n", "Old name=%s\n"), record.from.c_str());
  MainConsole.Print(Tr("Nouveau nom=%s\n", "New name=%s\n"), record.to.c_str());
}

// Renames (and with `touch` sets the date); 0 or the rename's errno. A file that keeps its
// name is not renamed (a rename that never replaces would refuse it as taken by itself);
// it must still be there. A date that cannot be set is said, and the file counts renamed.
[[nodiscard]] int Rename(const RenameRecord& record, bool touch) {
  if (record.from == record.to) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as being
    // there.
    if (::lstat(record.from.c_str(), &info) != 0) return errno;
    if (touch) (void)TouchNowOrSay(record.to);
    return 0;
  }
  if (!touch) return RenameNoReplace(record.from, record.to);
  // errno is read straight after the call; another call put in between could overwrite it.
  return RenameAndTouch(record.from, record.to) ? 0 : errno;
}

// Renames, then says how it went.
void Perform(RenameRecord& record, bool touch) {
  if (const int error = Rename(record, touch); error != 0) {
    record.status = RenameStatus::kFailed;
    ReportFailure(record, error);
    return;
  }
  record.status = RenameStatus::kRenamed;
  MainConsole.PrintColor(kColourGreen, "ok\n");
}

}  // namespace

NameNumber FirstNumber(std::string_view name) {
  const auto first = std::find_if(name.begin(), name.end(), IsDigit);
  // The width of 0 is what tells PadNumber that there is no number.
  if (first == name.end()) return {};
  const auto end = std::find_if_not(first, name.end(), IsDigit);
  return {static_cast<size_t>(first - name.begin()), static_cast<size_t>(end - first)};
}

size_t WidestNumber(const std::vector<std::string>& paths) {
  size_t widest = 0;
  for (const std::string& path : paths) {
    // Digits in the folder part do not count, but names that will not fit the mask do: a1.jpg and
    // b12.jpg give 2.
    widest = std::max(widest, FirstNumber(SplitPath(path).name).width);
  }
  return widest;
}

std::string PadNumber(std::string_view name, size_t width) {
  const NameNumber number = FirstNumber(name);
  std::string padded(name);
  // With width 3, "a1.jpg" (start 1, width 1) gets two zeros at 1: "a001.jpg". Without the first
  // test a name with no digits would get zeros at its front; without the second the unsigned
  // subtraction could wrap.
  if (number.width > 0 && number.width < width) {
    padded.insert(number.start, width - number.width, '0');
  }
  return padded;
}

// The views point into `mask`, whose text must outlive them.
std::vector<std::string_view> MaskLiterals(std::string_view mask) {
  std::vector<std::string_view> literals;
  size_t start = 0;
  for (;;) {
    const size_t star = mask.find('*', start);
    if (star == std::string_view::npos) break;
    literals.push_back(mask.substr(start, star - start));
    start = star + 1;
  }
  // Added even when empty, so that "a*" gives "a" and "", and an empty mask gives one empty
  // literal.
  literals.push_back(mask.substr(start));
  return literals;
}

// Example: name "a01.jpg", source "a*.*", destination "b*.*". "a" is found at 0 and becomes "b";
// "." is found after "01", which is copied before it; the last literals are empty and the
// remaining "jpg" is appended: "b01.jpg".
MaskResult ApplyMasks(std::string_view path, std::string_view source_mask,
                      std::string_view destination_mask) {
  const PathParts parts = SplitPath(path);
  const std::vector<std::string_view> source = MaskLiterals(source_mask);
  const std::vector<std::string_view> destination = MaskLiterals(destination_mask);
  std::string result(parts.folder);
  std::string_view rest = parts.name;
  for (size_t j = 0; j < source.size(); ++j) {
    const std::string_view s = source[j];
    // A destination with fewer stars is accepted: its missing literals count as empty and keep the
    // source's.
    const std::string_view t = j < destination.size() ? destination[j] : std::string_view();
    if (!s.empty()) {
      const size_t at = rest.find(s);
      // The first literal anchors the name; a later one may come after any text, which
      // is what the star before it matched.
      if (at == std::string_view::npos || (j == 0 && at != 0)) return {MaskFit::kSkipped, {}};
      result.append(rest.substr(0, at));
      rest.remove_prefix(at + s.size());
    }
    // An empty source literal consumes nothing, so the destination's is inserted: "*" to "x*" puts
    // "x" in front of the name.
    result.append(t.empty() ? s : t);
  }
  // Tested after the walk, so that a name that does not fit is skipped in silence instead of being
  // reported.
  if (destination.size() > source.size()) return {MaskFit::kTooManyStars, {}};
  result.append(rest);
  return {MaskFit::kFits, std::move(result)};
}

std::vector<RenameRecord> RenameWithMasks(const std::vector<std::string>& paths,
                                          const MaskOptions& options) {
  const size_t widest = WidestNumber(paths);
  std::vector<RenameRecord> records;
  records.reserve(paths.size());
  for (const std::string& path : paths) {
    RenameRecord& record = records.emplace_back();
    // The path as dropped, not the padded one: it is the name the file has on disk.
    record.from = path;
    const PathParts parts = SplitPath(path);
    const std::string padded = std::string(parts.folder) + PadNumber(parts.name, widest);
    MaskResult fitted = ApplyMasks(padded, options.source, options.destination);
    // The record keeps its default status, kSkipped. With "*.*" this happens to a name without a
    // dot.
    if (fitted.fit == MaskFit::kSkipped) continue;
    if (fitted.fit == MaskFit::kTooManyStars) {
      record.status = RenameStatus::kTooManyStars;
      MainConsole.PrintText(kColourRed, kStyleNone,
                            Tr("trops d'* dans le masque de destination\n",
                               "too much '*' in the destination mask\n"));
      continue;
    }
    record.to = std::move(fitted.path);
    ReportNames(record);
    if (options.test) {
      record.status = RenameStatus::kTested;
      MainConsole.PrintText(Tr("pour test seulement\n", "for test only\n"));
      continue;
    }
    Perform(record, true);
  }
  return records;
}

std::string LowerCaseName(std::string_view path) {
  const PathParts parts = SplitPath(path);
  std::string lowered(path);
  // Starting at the folder's length relies on the folder being the front of the path. Bytes
  // outside A to Z, accented letters included, stay as they are.
  for (size_t k = parts.folder.size(); k < lowered.size(); ++k) {
    if (lowered[k] >= 'A' && lowered[k] <= 'Z') lowered[k] = static_cast<char>(lowered[k] + 32);
  }
  return lowered;
}

std::vector<RenameRecord> RenameToLowerCase(const std::vector<std::string>& paths, bool test) {
  std::vector<RenameRecord> records;
  records.reserve(paths.size());
  for (const std::string& path : paths) {
    RenameRecord& record = records.emplace_back();
    record.from = path;
    record.to = LowerCaseName(path);
    if (test) {
      record.status = RenameStatus::kTested;
      ReportNames(record);
      MainConsole.PrintText(Tr("pour test seulement\n", "for test only\n"));
      continue;
    }
    Perform(record, false);
  }
  return records;
}

}  // namespace glanoir
