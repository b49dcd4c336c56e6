/*
 * Builds a program's version details from a table of optional texts, the compiled one unless the
 * caller passes another, and fills gaps from related fields or the program's path.
 */
#include "support/versioninfo.h"

#include "support/version.h"

namespace glanoir {

VersionTable CompiledVersionTable() {
  return {version::kProductName,    version::kCompanyName,     version::kFileVersion,
          version::kProductVersion, version::kFileDescription, version::kLegalCopyright,
          version::kLegalTrademarks};
}

std::string ProgramBaseName(std::string_view program_path) {
  const size_t separator = program_path.find_last_of("\\/");
  std::string_view name =
      separator == std::string_view::npos ? program_path : program_path.substr(separator + 1);
  // Cuts at the first dot, not the last: "/opt/tool.1.exe" gives "tool". Without a dot the whole
  // name stays.
  return std::string(name.substr(0, name.find('.')));
}

TVersion::TVersion(std::string_view program_path)
    : TVersion(CompiledVersionTable(), program_path) {}

// Members are initialised in declaration order, so product_version must be declared before
// file_version, whose fallback reads it.
TVersion::TVersion(const VersionTable& table, std::string_view program_path)
    : base_name(ProgramBaseName(program_path)),
      product_version(table.product_version.value_or("")),
      file_version(table.file_version.value_or(product_version)),
      product_name(table.product_name.value_or("")),
      description(table.description.value_or("")),
      company(table.company_name.value_or("")),
      legal_notice(table.legal_copyright.value_or("")),
      trademarks(table.legal_trademarks.value_or("")) {
  // Testing the text rather than the optional makes a present but empty name fall back too.
  if (product_name.empty()) product_name = base_name;
}

}  // namespace glanoir
