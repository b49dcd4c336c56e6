/*
 * Checks how a program's version data is put together from a table of optional strings and the
 * path it was started by. The path is reduced to a base name, which takes the place of a missing
 * product name. One test reads the compiled table, another passes tables built here to reach each
 * fallback.
 */
#include "support/versioninfo.h"

#include <gtest/gtest.h>

namespace glanoir {
namespace {

// The folder part goes first, then the cut is made: "glanoir.1.2.exe" gives "glanoir", while
// ".glanoir" gives an empty name because its first dot is its first character.
TEST(ProgramBaseName, IsTheFileNameCutAtItsFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"glanoir.1.2.exe", "glanoir"},
      {"/usr/local/bin/glanoir", "glanoir"},
      {"C:\\Program Files\\Glanoir\\Glanoir.exe", "Glanoir"},
      {"/opt/v1.2/glanoir", "glanoir"},      // dots of folders do not count
      {"C:\\a.b/c.d\\prog.tar.gz", "prog"},  // after the last of either separator
      {"./glanoir", "glanoir"},
      {"/home/u/.glanoir", ""},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& [path, base] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ProgramBaseName(path), base);
  }
}

TEST(TVersion, TheCompiledTableDescribesTheProduct) {
  const TVersion version("/usr/bin/glanoir");
  EXPECT_EQ(version.product_name, "Glanoir");
  EXPECT_EQ(version.company, "Orvane");
  EXPECT_EQ(version.file_version, "1.2.14.1");
  EXPECT_EQ(version.product_version, "1.0.0.0");
  EXPECT_FALSE(version.description.empty());
  EXPECT_EQ(version.base_name, "glanoir");
}

// Fields not passed keep their defaults. `std::nullopt` is a missing string and "" a present but
// empty one; the fallbacks tell them apart.
VersionTable Table(std::optional<std::string> product_name, std::optional<std::string> file_version,
                   std::optional<std::string> product_version) {
  VersionTable table;
  table.product_name = std::move(product_name);
  table.file_version = std::move(file_version);
  table.product_version = std::move(product_version);
  return table;
}

// An empty file version is kept and only a missing one takes the product version, but a product
// name falls back when missing or empty.
TEST(TVersion, MissingStringsFallBackAsTheProgramAlwaysDid) {
  struct Case {
    const char* name;
    VersionTable table;
    const char* file_version;
    const char* product_name;
  };
  const Case cases[] = {
      {"no table at all", VersionTable(), "", "glanoir"},
      {"no file version", Table("P", std::nullopt, "1.0"), "1.0", "P"},
      {"an empty file version stays", Table(std::nullopt, "", "1.0"), "", "glanoir"},
      {"an empty product name", Table("", "2.0", std::nullopt), "2.0", "glanoir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TVersion version(c.table, "C:\\x\\glanoir.1.2.exe");
    EXPECT_EQ(version.file_version, c.file_version);
    EXPECT_EQ(version.product_name, c.product_name);
    EXPECT_EQ(version.base_name, "glanoir");
  }
  const TVersion bare(VersionTable{}, "glanoir");
  EXPECT_EQ(bare.company + bare.description + bare.legal_notice + bare.trademarks, "");
}

}  // namespace
}  // namespace glanoir
