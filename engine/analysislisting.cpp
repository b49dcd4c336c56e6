/*
 * Runs the page analysis to its end, then walks its lists by index and prints one line per entry,
 * either as found or after link selection. Lines collect in a writer local to the function, whose
 * destructor sends the last partial block, so everything has been passed to `out` on return.
 */
#include "engine/analysislisting.h"

#include "support/tsv.h"

namespace glanoir {

namespace {

// Lines gather in one buffer that is written out whenever it holds this much.
constexpr size_t kBlockBytes = size_t{1} << 18;

class ListingWriter {
 public:
  // A flush comes only after a whole line, so the buffer may pass the block size; the extra 4096
  // bytes spare a reallocation for lines up to that length.
  explicit ListingWriter(std::FILE* out) : out_(out) { buffer_.reserve(kBlockBytes + 4096); }
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;
  ~ListingWriter() { Flush(); }

  void Line(std::string_view target, std::string_view thumbnail, std::string_view link_text) {
    AppendEscapedField(buffer_, target);
    buffer_ += '\t';
    AppendEscapedField(buffer_, thumbnail);
    buffer_ += '\t';
    AppendEscapedField(buffer_, link_text);
    buffer_ += '\n';
    if (buffer_.size() >= kBlockBytes) Flush();
  }

 private:
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }

  std::FILE* const out_;
  std::string buffer_;
};

}  // namespace

bool WriteAnalysisListing(std::string_view page_text, std::string_view page_url,
                          const ListingOptions& options, AnalysisLists& lists, std::FILE* out) {
  const bool complete = AnalysePage(page_text, page_url, options.analysis, lists.targets,
                                    lists.thumbnails, &lists.link_texts);
  ListingWriter writer(out);
  const std::vector<std::string>* inclusions =
      options.inclusion_lines != nullptr && !options.inclusion_lines->empty()
          ? options.inclusion_lines
          : nullptr;
  for (size_t i = 0; i < lists.targets.size(); ++i) {
    if (!options.select) {
      writer.Line(lists.targets[i], lists.thumbnails[i], lists.link_texts[i]);
      continue;
    }
    const SelectedLink link = SelectLink(lists.targets[i], &lists.link_texts[i], inclusions,
                                         options.exclusion_lines, options.indirect_links);
    // Unwrapping comes after selection, so the filters judge the target as the analysis found it;
    // the thumbnail still belongs to entry i.
    if (link.accepted)
      writer.Line(UnwrapGalleryLink(link.target), lists.thumbnails[i], link.link_text);
  }
  return complete;
}

}  // namespace glanoir
