#include "support/tsv.h"

#include <gtest/gtest.h>

namespace glanoir {
namespace {

TEST(Tsv, EscapesAndRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\tb", "a\\tb"},
      {"line\r\nnext", "line\\r\\nnext"},
      {"back\\slash", "back\\\\slash"},
      {"\\t literally", "\\\\t literally"},
      {"", ""},
  };
  for (const auto& [raw, escaped] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(EscapeField(raw), escaped);
    EXPECT_EQ(UnescapeField(escaped), raw);
  }
  EXPECT_EQ(TsvLine({"a\tb", "", "c"}), "a\\tb\t\tc");
}

}  // namespace
}  // namespace glanoir
