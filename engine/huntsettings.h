// The engine-wide settings of a hunt: one plain record that the main window owns and
// keeps up to date, and that the engine reads. The headless tool fills it from options.
#pragma once

#include <string>
#include <vector>

#include "support/scramble.h"

namespace glanoir {

struct HuntSettings {
  std::string destination_folder;  // where the numbered sub-folders are made
  bool keep_thumbnails = false;    // keep a thumbnail file after its picture was read
  bool follow_redirections = true;
  bool use_client = true;  // off: no client is made and every transfer fails
  bool anonymous = false;  // send demonstration-site addresses through the anonymiser
  bool indirect_links = false;
  // Idle time-outs: a transfer that gets no byte for this long fails; 0: no limit.
  int page_timeout_seconds = 60;    // pages
  int image_timeout_seconds = 120;  // pictures and thumbnails
  // Size caps in MB (2^20 bytes): a transfer that passes its cap is stopped; 0: no limit.
  int max_page_mb = 256;
  int max_picture_mb = 512;
  std::string proxy_server;       // empty: no proxy
  int proxy_port = 0;
  std::string proxy_user;
  std::string proxy_password;
  std::string image_editor;  // empty: the system's default handler
  std::vector<std::string> exclusion_lines;
  bool progress_bars = false;

  // Configuration values of our own choosing.
  std::string user_agent;
  std::string demo_site_prefix = "http://demo.glanoir.invalid/";
  std::string anonymiser_prefix = "http://anonymiser.glanoir.invalid/browse/";
  std::string scramble_key = std::string(kDefaultScrambleKey);
};

// The User-Agent a client of this version sends unless the settings name another.
std::string DefaultUserAgent();

}  // namespace glanoir
