/*
 * Builds the text of a desktop entry from a shortcut. The command line passes through layers in a
 * fixed order: it is cut into words, each word is quoted for the Exec line, and the joined text is
 * then escaped as a string value. Swapping the last two steps would leave the backslashes added by
 * the quoting unescaped.
 */
#include "installer/desktopentry.h"

#include "support/tsv.h"

namespace glanoir {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string QuoteExecArgument(std::string_view argument) {
  // An empty argument needs quotes too, or it would vanish between its spaces. A "%" does not ask
  // for quotes but is doubled either way: 50% gives 50%%.
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::vector<std::string> SplitArguments(std::string_view command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : command_line) {
    // A quote opens a word even with nothing inside it, so "" gives an empty word, and a "b c"d
    // gives a and b cd. A quote left open runs to the end.
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string EscapeDesktopValue(std::string_view value) {
  // The same four escapes as the tool's fields.
  return EscapeField(value);
}

std::string FormatDesktopEntry(const DesktopShortcut& shortcut) {
  std::string exec = QuoteExecArgument(shortcut.target);
  for (const std::string& argument : SplitArguments(shortcut.arguments)) {
    exec += ' ';
    exec += QuoteExecArgument(argument);
  }
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapeDesktopValue(shortcut.name) + "\n";
  if (!shortcut.description.empty()) {
    text += "Comment=" + EscapeDesktopValue(shortcut.description) + "\n";
  }
  // The quoting rule applies to the Exec text, then the string escapes to the value.
  text += "Exec=" + EscapeDesktopValue(exec) + "\n";
  if (!shortcut.working_folder.empty()) {
    text += "Path=" + EscapeDesktopValue(shortcut.working_folder) + "\n";
  }
  if (!shortcut.icon.empty()) text += "Icon=" + EscapeDesktopValue(shortcut.icon) + "\n";
  text += "Terminal=false\n";
  text += "Categories=Graphics;";
  if (!shortcut.category.empty()) {
    // A category name holds letters, digits and "-" only.
    std::string category = "X-";
    // Works byte by byte: "My App 2" gives "X-My-App-2;", and an accented letter in UTF-8 gives
    // one "-" for each of its bytes.
    for (char c : shortcut.category) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      category += plain ? c : '-';
    }
    text += category + ";";
  }
  text += "\n";
  return text;
}

}  // namespace glanoir
