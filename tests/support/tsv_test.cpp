/*
 * Escapes each raw string, unescapes it back and appends it to a line already begun, all from one
 * table of raw and escaped pairs, then joins three fields into a TSV line.
 */
#include "support/tsv.h"

#include <gtest/gtest.h>

namespace glanoir {
namespace {

using namespace std::string_literals;

TEST(Tsv, EscapesAndRoundTrips) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\tb", "a\\tb"},
      {"line\r\nnext", "line\\r\\nnext"},
      {"back\\slash", "back\\\\slash"},
      {"\\t literally", "\\\\t literally"},
      {"", ""},
      // Longer than the blocks runs are searched in, escapes on and next to their edges.
      {"fifteen bytes..\tsixteen bytes...\\", "fifteen bytes..\\tsixteen bytes...\\\\"},
      {"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", "\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n"},
      {"nul \0 and caf\xE9 stay as they are, and so do these: \x01\x7F"s,
       "nul \0 and caf\xE9 stay as they are, and so do these: \x01\x7F"s},
      {"a run of thirty-two plain bytes!\r", "a run of thirty-two plain bytes!\\r"},
  };
  for (const auto& [raw, escaped] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(EscapeField(raw), escaped);
    EXPECT_EQ(UnescapeField(escaped), raw);
    // The prefix ends in a real tab: appending must leave the bytes already in the line as they
    // are.
    std::string line = "kept\t";
    AppendEscapedField(line, raw);
    EXPECT_EQ(line, "kept\t" + escaped);
  }
  // The tab inside the first field is escaped, so the real tabs are separators; the empty field
  // leaves two in a row.
  EXPECT_EQ(TsvLine({"a\tb", "", "c"}), "a\\tb\t\tc");
}

}  // namespace
}  // namespace glanoir
