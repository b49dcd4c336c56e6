// The shortcuts of an installation are desktop entries: "NAME.desktop" files in the menu
// folder (a folder under applications/, so that the menu shows them under its name) and in
// the autostart folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

struct DesktopShortcut {
  std::string name;       // shown in the menu
  std::string target;     // the program's path
  std::string arguments;  // a command line of arguments, split as a shell would at
                          // spaces, double quotes grouping; may be empty
  std::string working_folder;
  std::string icon;               // an icon file; may be empty
  std::string description;  // the entry's comment
  std::string category;     // an own menu category, written "X-CATEGORY" (characters
                            // other than letters and digits become "-"); may be empty
};

// One argument of an Exec line: quoted when it holds a reserved character (space, tab, line
// feed, ", ', \, >, <, ~, |, &, ;, $, *, ?, #, (, ), `), with ", `, $ and \ escaped inside the
// quotes, and every "%" doubled (the key of field codes).
[[nodiscard]] std::string QuoteExecArgument(std::string_view argument);
// The arguments of a command line: words at spaces and tabs, a double-quoted run kept in one
// word (quotes removed).
[[nodiscard]] std::vector<std::string> SplitArguments(std::string_view command_line);
// A value of type string: backslash, line feed, tab and carriage return written \\ \n \t \r.
[[nodiscard]] std::string EscapeDesktopValue(std::string_view value);
// The text of the entry.
[[nodiscard]] std::string FormatDesktopEntry(const DesktopShortcut& shortcut);

}  // namespace glanoir
