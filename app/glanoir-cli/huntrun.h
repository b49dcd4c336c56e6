// The phases of a headless hunt, shared by "hunt" and "demo".
#pragma once

#include <string>
#include <vector>

#include "app/glanoir-cli/huntsession.h"

namespace glanoir::cli {

struct HuntOptions {
  std::string url;
  std::string kind = "normal";
  std::string extensions = ".jpg,.jpeg,";
  bool thumbnail_required = true;
  bool thumbnails = false;
  bool store = false;
  int jobs = 4;
  std::vector<std::string> inclusions;
  std::string open_file;
  std::string save_file;
};

// Analyses as the toolbar command of options.kind does (when there is a URL), then loads
// the thumbnails and stores the images when asked, and prints each stored image's path
// and the summary line. False when the start page could not be had.
bool RunHuntPhases(HuntSession& session, const HuntOptions& options, bool analyse);

}  // namespace glanoir::cli
