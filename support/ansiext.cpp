#include "support/ansiext.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace glanoir {

namespace {

constexpr size_t kNone = std::string_view::npos;

constexpr bool IsSeparator(char c) { return c == '/' || c == '\\'; }

constexpr bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

constexpr bool IsQuote(char c) { return c == '"' || c == '\''; }

// Positions below 1 count as 1, so that index arithmetic never wraps.
constexpr size_t FirstIndex(size_t position) { return position == 0 ? 0 : position - 1; }

// A quoted run by 0-based indices: value [begin, end), scan resumes at `next`.
struct QuotedSpan {
  size_t begin;
  size_t end;
  size_t next;
};

QuotedSpan FindQuoted(std::string_view text, size_t index) {
  const size_t n = text.size();
  if (index >= n) return {n, n, index};
  // The last character is never examined, neither as opening nor as closing quote.
  const std::string_view examined = text.substr(0, n - 1);
  const size_t q = FindFirstOf<'"', '\''>(examined, index);
  if (q >= examined.size()) return {n, n, n};
  const size_t k = text[q] == '"' ? FindFirstOf<'"', '\r', '\n'>(examined, q + 1)
                                  : FindFirstOf<'\'', '\r', '\n'>(examined, q + 1);
  return {q + 1, k, k + 1};
}

// Index of the second separator of the "//" that opens an address's host (the first
// separator of the text doubled), or kNone.
size_t HostMark(std::string_view s) {
  size_t first = 0;
  while (first < s.size() && !IsSeparator(s[first])) ++first;
  if (first + 1 < s.size() && IsSeparator(s[first + 1])) return first + 1;
  return kNone;
}

// Collapses "x/../" in place the way repeated leftmost-first rewriting does, in one
// pass: the output (a prefix of the buffer) never holds an occurrence except at its
// end, so each one is seen as it forms.
void CollapseParentSegments(std::string& value) {
  if (value.find("../") == kNone) return;
  const size_t mark = HostMark(value);
  std::vector<size_t> separators;  // indices of the separators in the output, in order
  size_t w = 0;
  for (size_t r = 0; r < value.size(); ++r) {
    const char c = value[r];
    value[w++] = c;
    if (IsSeparator(c)) separators.push_back(w - 1);
    if (w < 4 || c != '/' || value[w - 2] != '.' || value[w - 3] != '.' ||
        !IsSeparator(value[w - 4])) {
      continue;
    }
    // separators ends with [..., j, i, w-1]: i opens the occurrence, j precedes it.
    if (separators.size() < 3) {
      value.erase(w, r + 1 - w);  // no separator before it: the rest stays as it is
      return;
    }
    const size_t i = separators[separators.size() - 2];
    const size_t j = separators[separators.size() - 3];
    // Dropping the segment after the host mark would change the host: drop "../" only.
    const size_t keep = (mark != kNone && j <= mark) ? i : j;
    w = keep + 1;
    while (separators.back() > keep) separators.pop_back();
  }
  value.resize(w);
}

std::string_view SiteRootView(std::string_view address) {
  size_t i = address.find('/');
  while (i != kNone) {
    if (i + 1 < address.size() && address[i + 1] == '/') {
      i = address.find('/', i + 2);
      continue;
    }
    return i == 0 ? address : address.substr(0, i);
  }
  return address;
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string Tail(std::string_view text, size_t position) {
  const size_t index = FirstIndex(position);
  if (index >= text.size()) return {};
  return std::string(text.substr(index));
}

char CharAt(std::string_view text, size_t position) {
  if (position < 1 || position > text.size()) {
    throw std::out_of_range("CharAt: position outside the text");
  }
  return text[position - 1];
}

PathParts SplitPath(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == kNone) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, last + 1)), std::string(path.substr(last + 1))};
}

std::string LastPathSegment(std::string_view path) {
  // The first and the last character are never examined.
  for (size_t k = path.size() < 2 ? 0 : path.size() - 2; k >= 1; --k) {
    if (IsSeparator(path[k])) return std::string(path.substr(k + 1));
  }
  return std::string(path);
}

bool ExtensionInList(std::string_view name, std::string_view list) {
  if (list.empty()) return true;
  const size_t end = std::min(name.find('#'), name.size());
  size_t dot = end;
  for (;;) {
    if (dot == 0) return false;
    --dot;
    if (name[dot] == '.') break;
    if (IsSeparator(name[dot])) return false;
  }
  const std::string_view extension = name.substr(dot, end - dot);
  for (size_t at = list.find('.'); at != kNone; at = list.find('.', at + 1)) {
    if (list.size() - at <= extension.size() || list[at + extension.size()] != ',') continue;
    size_t k = 1;
    while (k < extension.size() && AsciiLower(extension[k]) == list[at + k]) ++k;
    if (k == extension.size()) return true;
  }
  return false;
}

std::string UrlFolder(std::string_view address) {
  const size_t n = address.size();
  bool dot_seen = false;
  for (size_t k = n - 1; n >= 2 && k >= 1; --k) {
    const char c = address[k];
    if (IsSeparator(c)) {
      // A dot after the host mark belongs to the host name, not to a file name.
      if (dot_seen && k != HostMark(address)) return std::string(address.substr(0, k + 1));
      if (k == n - 1) return std::string(address);
      std::string folder(address);
      folder.push_back('/');
      return folder;
    }
    if (c == '.') dot_seen = true;
  }
  return {};
}

std::string SiteRoot(std::string_view address) { return std::string(SiteRootView(address)); }

size_t SkipBlanks(std::string_view text, size_t position) {
  if (position == 0) position = 1;
  while (position < text.size() && IsBlank(text[position - 1])) ++position;
  return position;
}

TextRun ReadQuoted(std::string_view text, size_t position) {
  const QuotedSpan span = FindQuoted(text, FirstIndex(position));
  TextRun run;
  run.value.assign(text.substr(std::min(span.begin, text.size()), span.end - span.begin));
  run.next = span.next + 1;
  return run;
}

size_t SkipQuoted(std::string_view text, size_t position) {
  return FindQuoted(text, FirstIndex(position)).next + 1;
}

size_t ReadUrlAttributeInto(std::string_view base, std::string_view site_root,
                            std::string_view text, size_t position, std::string& value) {
  value.clear();
  position = SkipBlanks(text, position);
  if (position > text.size()) return position;
  size_t begin, end, next;
  if (IsQuote(text[position - 1])) {
    const QuotedSpan span = FindQuoted(text, position - 1);
    begin = std::min(span.begin, text.size());
    end = span.end;
    next = span.next;
  } else {
    begin = position - 1;
    end = begin;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '>') ++end;
    next = end;
  }
  const std::string_view read = text.substr(begin, end - begin);
  if (!read.empty() && !read.starts_with("//") && read.find(':') == kNone) {
    const std::string_view prefix = read.front() == '/' ? site_root : base;
    value.reserve(prefix.size() + read.size());
    value.append(prefix);
  }
  value.append(read);
  CollapseParentSegments(value);
  return next + 1;
}

TextRun ReadUrlAttribute(std::string_view base, std::string_view text, size_t position) {
  TextRun run;
  run.next = ReadUrlAttributeInto(base, SiteRootView(base), text, position, run.value);
  return run;
}

std::string AsciiLowerCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (AsciiLower(a[k]) != AsciiLower(b[k])) return false;
  }
  return true;
}

}  // namespace glanoir
