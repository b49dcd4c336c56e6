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
};

// Analyses as the toolbar command of options.kind does (the engine's RunHunt, when there
// is a URL), then loads the thumbnails and stores the images when asked, and prints each
// stored image's path and the summary line. False when the start page could not be had.
bool RunHuntPhases(HuntSession& session, const HuntOptions& options, bool analyse);

// The password of the hunt files this run opens and writes: GLANOIR_HUNT_PASSWORD, never a
// command-line argument. Put into `header`.
void TakeHuntPassword(HuntFileHeader& header);

// Opens a protected hunt file only with the run's password (in `header`); tells why not.
std::function<bool(const std::string&)> HuntPasswordCheck(const char* command,
                                                          const std::string& path,
                                                          const HuntFileHeader& header);

}  // namespace glanoir::cli
