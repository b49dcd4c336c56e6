// Free functions on 8-bit text: the path, address and attribute rules that link
// resolution, file naming and page analysis rely on. Positions are 1-based; a
// separator is "\" or "/". Pure functions; none throws of its own except CharAt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glanoir {

// The characters from `position` to the end; empty when the text is shorter than
// `position`. A position of 0 counts as 1.
[[nodiscard]] std::string Tail(std::string_view text, size_t position);

// Whether `text` starts with `prefix`, ASCII letters of `text` compared in lower case
// (`prefix` is given in lower case: "http://").
[[nodiscard]] bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The character at `position`; throws std::out_of_range outside 1 ... length.
[[nodiscard]] char CharAt(std::string_view text, size_t position);

struct PathParts {
  std::string folder;  // up to and including the last separator; empty without one
  std::string name;    // the rest
};
[[nodiscard]] PathParts SplitPath(std::string_view path);

// The text after the last separator found between the second and the next-to-last
// character (so "a/b/" gives "b/"); the whole text when there is none.
[[nodiscard]] std::string LastPathSegment(std::string_view path);

// Whether the extension of a file name or address (cut before its first "#", taken
// with its dot, ASCII lower-cased, followed by ",") occurs in `list`, a lower-case
// list such as ".jpeg,.jpg,". An empty list accepts everything.
[[nodiscard]] bool ExtensionInList(std::string_view name, std::string_view list);

// The folder that relative links of a page at `address` resolve against, ending in a
// separator ("h://s/d/p.html" -> "h://s/d/", "h://s/d" -> "h://s/d/"); empty when the
// address holds no separator after its first character.
[[nodiscard]] std::string UrlFolder(std::string_view address);

// The text before the first "/" that is not one of a "//" pair ("h://s/d/" -> "h://s");
// the whole text when that "/" is the first character or when there is none.
[[nodiscard]] std::string SiteRoot(std::string_view address);

// Advances over tabs, line feeds, carriage returns and spaces while the position is
// smaller than the length (the last character is never skipped).
[[nodiscard]] size_t SkipBlanks(std::string_view text, size_t position);

struct TextRun {
  std::string value;
  size_t next = 0;  // position just after the character that ended the run
};

// A run quoted by the first " or ' at or after `position`, ending at the same quote,
// a carriage return or a line feed. The last character of the text is never examined:
// reaching it ends the run there, without it.
[[nodiscard]] TextRun ReadQuoted(std::string_view text, size_t position);
// The position ReadQuoted would return, without copying the value.
[[nodiscard]] size_t SkipQuoted(std::string_view text, size_t position);

// An attribute value at `position` (after blanks; quoted, or up to a blank or ">"),
// made absolute against `base` (a folder ending in a separator) unless it starts with
// "//" or holds ":", then with every "x/../" collapsed. The host of an absolute
// address is never collapsed away: "h://s/../p" gives "h://s/p".
[[nodiscard]] TextRun ReadUrlAttribute(std::string_view base, std::string_view text,
                                       size_t position);
// The same for scanners that resolve many values against one base: `site_root` is
// SiteRoot(base), the value goes into `value` (whose capacity is reused), and the
// result is the next position.
size_t ReadUrlAttributeInto(std::string_view base, std::string_view site_root,
                            std::string_view text, size_t position, std::string& value);

// ASCII-only case folding, the one every comparison of the program text uses.
[[nodiscard]] inline constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
[[nodiscard]] std::string AsciiLowerCopy(std::string_view text);
[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The 0-based index of the first byte at or after `from` that is one of kBytes, or
// text.size(): the primitive that lets scanners skip uninteresting runs in bulk.
template <char... kBytes>
[[nodiscard]] inline size_t FindFirstOf(std::string_view text, size_t from) {
  const char* data = text.data();
  const size_t end = text.size();
  size_t i = from;
#if defined(__SSE2__)
  while (i + 16 <= end) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(kBytes)))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < end && ((data[i] != kBytes) && ...)) ++i;
  return i;
}

}  // namespace glanoir
