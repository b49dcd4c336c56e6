/*
 * Turns fields into one-line records and back. TsvLine and EscapeField share AppendEscapedField,
 * while UnescapeField takes a single field, so a line must be split at its tabs before unescaping.
 */
#include "support/tsv.h"

#include "support/ansiext.h"

namespace glanoir {

std::string EscapeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  AppendEscapedField(out, field);
  return out;
}

void AppendEscapedField(std::string& out, std::string_view field) {
  // Runs without an escaped byte are copied whole.
  size_t from = 0;
  for (;;) {
    const size_t at = FindFirstOf<'\\', '\t', '\r', '\n'>(field, from);
    // Copying comes before the end test so that the tail after the last escaped byte is not lost.
    out.append(field.data() + from, at - from);
    if (at == field.size()) return;
    switch (field[at]) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\n";
        break;
    }
    from = at + 1;
  }
}

std::string TsvLine(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) line += '\t';
    first = false;
    AppendEscapedField(line, field);
  }
  return line;
}

std::string UnescapeField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    // Consuming the second character here makes two backslashes followed by t give a backslash and
    // a t, not a tab.
    switch (field[++i]) {
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        out += field[i];
    }
  }
  return out;
}

}  // namespace glanoir
