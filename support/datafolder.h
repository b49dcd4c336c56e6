// Where the programs find their data files (help pages, the placeholder picture): relative
// to their own executable, so that a build tree, an installed package and an unpacked one
// all work wherever they are.
#pragma once

#include <filesystem>

namespace glanoir {

// "data" beside the program when that folder exists (a build tree, or a copy made by the
// installer), else "../share/glanoir" from the program's folder (an installed or unpacked
// package: PREFIX/bin/glanoir and PREFIX/share/glanoir). The second is returned when
// neither exists, so that a message can name where the files were looked for.
[[nodiscard]] std::filesystem::path DataFolderOf(const std::filesystem::path& program);

}  // namespace glanoir
