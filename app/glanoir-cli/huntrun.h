// The phases of a headless hunt, shared by "hunt" and "demo".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/glanoir-cli/huntmonitor.h"
#include "engine/huntfile.h"
#include "engine/huntsession.h"

namespace glanoir::cli {

struct HuntOptions {
  std::string url;
  HuntKind kind = HuntKind::kNormal;
  std::string extensions = ".jpg,.jpeg,";
  bool thumbnail_required = true;
  bool thumbnails = false;
  bool store = false;
  int jobs = 4;
  std::vector<std::string> inclusions;
  std::string open_file;
  std::string save_file;
  // A hunt read from a file with no URL given: its pages loaded but not analysed yet are
  // analysed before the thumbnails and the pictures (a saved crawl).
  bool analyse_pending = false;
  // The run's monitor: its progress lines, its records (JSON or text); null: text, no
  // progress phases.
  HuntMonitor* monitor = nullptr;
};

// Analyses as the toolbar command of options.kind does (the engine's RunHunt, when there
// is a URL); a site's crawled pages are then analysed as the window's "analyse the pages
// not analysed" does (links mode, the thumbnail rule, the extensions). Then loads the
// thumbnails and stores the images when asked, and prints each stored image's path and
// the summary line (as records in JSON form). False when the start page could not be had.
bool RunHuntPhases(HuntSession& session, const HuntOptions& options, bool analyse);

// The password of the hunt files this run opens and writes: GLANOIR_HUNT_PASSWORD, never a
// command-line argument. Put into `header`.
void TakeHuntPassword(HuntFileHeader& header);

// Opens a protected hunt file only with the run's password (in `header`); tells why not.
std::function<bool(const std::string&)> HuntPasswordCheck(const char* command,
                                                          const std::string& path,
                                                          const HuntFileHeader& header);

}  // namespace glanoir::cli
