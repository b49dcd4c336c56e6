// Page analysis and link selection on arbitrary pages. Input: a line with the page
// address, a line with the target filter, a line of mode letters (l: collect links,
// f: free images, t: thumbnail required, x: link texts, i: indirect links), then the
// page. Beyond memory errors it checks what must hold whatever the page: the analysis
// never fails, the lists stay parallel, and no entry is added twice where the rules
// forbid it (compared by plain linear search).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/httpanalyse.h"
#include "support/ansiext.h"

namespace {

std::string_view NextLine(std::string_view& input) {
  const size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

bool ListedBefore(const std::vector<std::string>& list, size_t from, size_t entry) {
  for (size_t k = from; k < entry; ++k) {
    if (glanoir::EqualsIgnoringCase(list[k], list[entry])) return true;
  }
  return false;
}

void CheckTextFunctions(std::string_view url, std::string_view filter, std::string_view page) {
  const size_t position = page.empty() ? 1 : static_cast<unsigned char>(page[0]) % 64 + 1;
  (void)glanoir::Tail(page, position);
  try {
    (void)glanoir::CharAt(page, position);
  } catch (const std::out_of_range&) {
    Require(position > page.size());
  }
  (void)glanoir::SplitPath(url);
  (void)glanoir::LastPathSegment(url);
  (void)glanoir::ExtensionInList(url, filter);
  const std::string folder = glanoir::UrlFolder(url);
  (void)glanoir::SiteRoot(folder);
  const glanoir::TextRun quoted = glanoir::ReadQuoted(page, position);
  Require(quoted.next > position || page.size() < position);
  (void)glanoir::SkipQuoted(page, position);
  (void)glanoir::ReadUrlAttribute(folder, page, position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view url = NextLine(input);
  const std::string_view filter = NextLine(input);
  const std::string_view modes = NextLine(input);
  const std::string_view page = input;
  const bool links = modes.find('l') != std::string_view::npos;
  const bool free_images = modes.find('f') != std::string_view::npos;
  const bool thumbnail_required = modes.find('t') != std::string_view::npos;
  const bool texts = modes.find('x') != std::string_view::npos;
  const bool indirect = modes.find('i') != std::string_view::npos;

  CheckTextFunctions(url, filter, page);

  // Entries of an earlier analysis, as a crawl would pass them on.
  std::vector<std::string> targets{std::string(url), glanoir::AsciiLowerCopy(url)};
  std::vector<std::string> thumbnails(targets.size()), link_texts(targets.size());
  const size_t earlier = targets.size();
  Require(glanoir::AnalysePage(page, url,
                               glanoir::HuntAnalysis(filter, links, free_images, thumbnail_required),
                               targets, thumbnails, texts ? &link_texts : nullptr));
  Require(targets.size() == thumbnails.size());
  if (texts) Require(link_texts.size() == targets.size());
  if (!links) {
    // Only free images: none equals an entry before it, the earlier ones included.
    for (size_t k = earlier; k < targets.size(); ++k) Require(!ListedBefore(targets, 0, k));
  } else if (!free_images) {
    // Only links: none equals another link of this analysis, and the first is not empty
    // (the previous accepted target it is compared with starts empty).
    for (size_t k = earlier; k < targets.size(); ++k) Require(!ListedBefore(targets, earlier, k));
    Require(targets.size() == earlier || !targets[earlier].empty());
  }

  const std::vector<std::string> inclusion{std::string(filter)};
  const std::vector<std::string> range{std::string(url), std::string(filter)};
  const std::vector<std::string> exclusion{std::string(modes)};
  for (size_t k = earlier; k < targets.size(); ++k) {
    const std::string* text = texts ? &link_texts[k] : nullptr;
    const glanoir::SelectedLink selected =
        glanoir::SelectLink(targets[k], text, k % 2 ? &inclusion : &range, &exclusion, indirect);
    (void)glanoir::UnwrapGalleryLink(selected.target);
    (void)glanoir::UnwrapGalleryLink(thumbnails[k]);
  }
  (void)glanoir::UnwrapGalleryLink(page);
  return 0;
}
