// What the program says of itself (About box, installer): the version table compiled
// into it, and the base name of the program file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glanoir {

// The strings of a version table; nullopt for a string the table does not hold.
struct VersionTable {
  std::optional<std::string> product_name;
  std::optional<std::string> company_name;
  std::optional<std::string> file_version;
  std::optional<std::string> product_version;
  std::optional<std::string> description;
  std::optional<std::string> legal_copyright;
  std::optional<std::string> legal_trademarks;
};

// The table of this build (support/version.h).
[[nodiscard]] VersionTable CompiledVersionTable();

// The file name of a program path (after its last "\" or "/"), cut before its first ".".
[[nodiscard]] std::string ProgramBaseName(std::string_view program_path);

class TVersion {
 public:
  // The compiled table, for the program at `program_path` (argument 0).
  explicit TVersion(std::string_view program_path);
  TVersion(const VersionTable& table, std::string_view program_path);

  std::string base_name;
  std::string product_version;
  std::string file_version;  // the product version when the table has none
  std::string product_name;  // the base name when empty
  std::string description;
  std::string company;
  std::string legal_notice;
  std::string trademarks;
};

}  // namespace glanoir
