/*
 * Finds the data folder with one disk check, otherwise from the path's text alone.
 */
#include "support/datafolder.h"

#include <system_error>

namespace glanoir {

std::filesystem::path DataFolderOf(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  std::filesystem::path beside = folder / "data";
  // Makes a failed check count as no folder instead of throwing.
  std::error_code error;
  if (std::filesystem::is_directory(beside, error)) return beside;
  return (folder / ".." / "share" / "glanoir").lexically_normal();
}

}  // namespace glanoir
