/*
 * Builds the default User-Agent by joining product name and file version with a slash.
 */
#include "engine/huntsettings.h"

#include "support/version.h"

namespace glanoir {

std::string DefaultUserAgent() {
  return std::string(version::kProductName) + "/" + version::kFileVersion;
}

}  // namespace glanoir
