// Tab-separated output of the headless tool: fields escaped so that one record is
// always one line (backslash, tab, carriage return and line feed become \\ \t \r \n).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace glanoir {

std::string EscapeField(std::string_view field);
// Appends the escaped field to `out`: what EscapeField returns, without a string of its own.
void AppendEscapedField(std::string& out, std::string_view field);
// Escapes each field and joins them with tabs (no line end).
std::string TsvLine(std::initializer_list<std::string_view> fields);
// The inverse of EscapeField; an unknown escape keeps its character.
std::string UnescapeField(std::string_view field);

}  // namespace glanoir
