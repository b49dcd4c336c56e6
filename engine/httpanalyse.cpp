#include "engine/httpanalyse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "support/ansiext.h"
#include "support/console.h"

namespace glanoir {

namespace {

constexpr size_t kNone = std::string_view::npos;

constexpr std::string_view kThumbnailFilter = ".bmp,.jpg,.jpeg,.gif,";
constexpr std::string_view kClickPrefix = "/click.php?url=";
constexpr size_t kClickTargetMax = 1000;
// Room made at once for what a dense gallery page yields, instead of growing step by
// step: list room that stays unused costs address space only; the index, which is
// touched all over, is sized for a page half as dense.
constexpr size_t kPageBytesPerEntry = 128;
constexpr size_t kPageBytesPerKey = 256;
// Beyond this many, lists and index grow as they fill: a huge page of text must not
// claim room for millions of links it does not hold.
constexpr size_t kMaxEntriesAtOnce = size_t{1} << 20;

inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Upper-cased comparisons of ASCII needles: no other byte of the 8-bit text upper-cases
// to an ASCII letter, so folding the text byte by byte is exact.
bool StartsWithUpper(std::string_view text, std::string_view upper_prefix) {
  if (text.size() < upper_prefix.size()) return false;
  for (size_t k = 0; k < upper_prefix.size(); ++k) {
    if (AsciiUpper(text[k]) != upper_prefix[k]) return false;
  }
  return true;
}

// Where the address attribute of an anchor starts: the first "HREF=" as written or,
// without one, the first "href=". One pass over the tag.
size_t FindHref(std::string_view tag) {
  size_t small = kNone;
  for (size_t at = FindFirstOf<'H', 'h'>(tag, 0); at + 5 <= tag.size();
       at = FindFirstOf<'H', 'h'>(tag, at + 1)) {
    const std::string_view candidate = tag.substr(at, 5);
    if (candidate == "HREF=") return at;
    if (small == kNone && candidate == "href=") small = at;
  }
  return small;
}

// The first "SRC=" in the upper-cased tag or, without one, the first "SRC ".
struct SrcAttribute {
  size_t at = kNone;
  bool spaced = false;
};
SrcAttribute FindSrc(std::string_view tag) {
  SrcAttribute spaced;
  for (size_t at = FindFirstOf<'S', 's'>(tag, 0); at + 4 <= tag.size();
       at = FindFirstOf<'S', 's'>(tag, at + 1)) {
    if (AsciiUpper(tag[at + 1]) != 'R' || AsciiUpper(tag[at + 2]) != 'C') continue;
    if (tag[at + 3] == '=') return {at, false};
    if (tag[at + 3] == ' ' && spaced.at == kNone) spaced = {at, true};
  }
  return spaced;
}

// ----------------------------------------------------------------------------------
// Case-insensitive membership over entries of a list that only grows at its end.

// Folds the ASCII capitals of eight bytes at once.
inline uint64_t FoldWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t heptets = w & (0x7F * kOnes);
  const uint64_t from_a = heptets + (0x80 - 'A') * kOnes;
  const uint64_t after_z = heptets + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capitals = from_a & ~after_z & ~w & (0x80 * kOnes);
  return w | (capitals >> 2);
}

uint32_t CaselessHash(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
  size_t k = 0;
  for (; k + 8 <= s.size(); k += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + k, 8);
    h = (h ^ FoldWord(w)) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
  }
  if (k < s.size()) {
    // The last eight bytes, overlapping the previous word, or the few there are.
    uint64_t w = 0;
    if (s.size() >= 8) {
      std::memcpy(&w, s.data() + s.size() - 8, 8);
    } else {
      for (size_t b = k; b < s.size(); ++b) w = (w << 8) | static_cast<unsigned char>(s[b]);
    }
    h = (h ^ FoldWord(w)) * 0xBF58476D1CE4E5B9ULL;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// The distinct targets, letter case ignored, that the scan must know about: the links
// it accepted, and once a free image is tested, every entry of the targets list. Keys
// are entries of that list, found by hash and then compared, so every answer is the
// one a comparison with each entry in turn would give.
class TargetIndex {
 public:
  enum Flag : uint32_t { kLink = 1u << 30, kListed = 1u << 31 };

  TargetIndex(const std::vector<std::string>& list, size_t expected_keys)
      : list_(list), expected_keys_(expected_keys) {}

  // Brings the key's first slot into the cache ahead of Flags and Mark.
  void Prefetch(uint32_t hash) const {
    if (slots_) __builtin_prefetch(&slots_[hash & mask_], 1);
  }

  // Flags of the key, 0 when absent.
  uint32_t Flags(std::string_view key, uint32_t hash) const {
    if (!slots_) return 0;
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.word == 0) return 0;
      if (slot.hash == hash && EqualsIgnoringCase(Key(slot), key)) return slot.word & kFlags;
    }
  }

  // Adds flags to the key of list entry `entry`, entering the key if it is new.
  void Mark(size_t entry, uint32_t hash, uint32_t flags) {
    if (entry >= kMaxEntries) throw std::length_error("TargetIndex: too many entries");
    if ((count_ + 1) * 4 > capacity_ * 3) Grow();
    const std::string_view key = list_[entry];
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.word == 0) {
        slot = Slot{hash, static_cast<uint32_t>(entry + 1) | flags};
        ++count_;
        return;
      }
      if (slot.hash == hash && EqualsIgnoringCase(Key(slot), key)) {
        slot.word |= flags;
        return;
      }
    }
  }

 private:
  static constexpr uint32_t kFlags = kLink | kListed;
  static constexpr size_t kMaxEntries = (size_t{1} << 30) - 1;
  static constexpr size_t kFirstCapacity = 64;

  struct Slot {
    uint32_t hash;
    uint32_t word;  // entry + 1 and flags; 0: free
  };
  struct FreeSlots {
    void operator()(Slot* slots) const { std::free(slots); }
  };

  std::string_view Key(const Slot& slot) const { return list_[(slot.word & ~kFlags) - 1]; }

  // Zeroed by calloc, so that a large table costs only the pages it touches.
  void Grow() {
    size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
    while (capacity_ == 0 && capacity * 3 < expected_keys_ * 4) capacity *= 2;
    std::unique_ptr<Slot[], FreeSlots> slots(
        static_cast<Slot*>(std::calloc(capacity, sizeof(Slot))));
    if (!slots) throw std::bad_alloc();
    const size_t mask = capacity - 1;
    for (size_t k = 0; k < capacity_; ++k) {
      const Slot& slot = slots_[k];
      if (slot.word == 0) continue;
      size_t at = slot.hash & mask;
      while (slots[at].word != 0) at = (at + 1) & mask;
      slots[at] = slot;
    }
    slots_ = std::move(slots);
    capacity_ = capacity;
    mask_ = mask;
  }

  const std::vector<std::string>& list_;
  const size_t expected_keys_;
  std::unique_ptr<Slot[], FreeSlots> slots_;
  size_t capacity_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// ----------------------------------------------------------------------------------

// Grows geometrically, so that `count` more push_backs can no longer throw. Room
// that is never filled costs address space only.
void MakeRoomFor(std::vector<std::string>& list, size_t count) {
  if (list.capacity() - list.size() >= count) return;
  list.reserve(std::max({list.size() + count, list.capacity() * 2, size_t{16}}));
}

class PageScan {
 public:
  PageScan(std::string_view page, std::string_view page_url, const AnalyseOptions& options,
           std::vector<std::string>& targets, std::vector<std::string>& thumbnails,
           std::vector<std::string>* link_texts)
      : base_(UrlFolder(page_url)),
        site_root_(SiteRoot(base_)),
        filter_(options.filter),
        collect_links_(options.links),
        collect_free_images_(options.free_images),
        thumbnail_required_(options.thumbnail_required),
        unwrap_url_redirects_(options.unwrap_url_redirects),
        targets_(targets),
        thumbnails_(thumbnails),
        link_texts_(link_texts),
        index_(targets, std::min(page.size() / kPageBytesPerKey, kMaxEntriesAtOnce)),
        page_(page) {}

  void Run() {
    const std::string_view page = page_;
    const size_t expected = std::min(page.size() / kPageBytesPerEntry, kMaxEntriesAtOnce);
    MakeRoomFor(targets_, expected);
    MakeRoomFor(thumbnails_, expected);
    if (link_texts_ != nullptr) MakeRoomFor(*link_texts_, expected);
    const size_t n = page.size();
    size_t i = 0;
    while (i < n) {
      // Only these bytes change the state; runs of others are skipped or copied whole.
      if (inside_link_ && collect_links_) {
        const size_t stop = FindFirstOf<'"', '\\', '<', '>'>(page, i);
        link_text_.append(page.data() + i, stop - i);
        i = stop;
      } else {
        i = FindFirstOf<'"', '\\', '<'>(page, i);
      }
      if (i >= n) break;
      switch (page[i]) {
        case '"':
          i = QuotedRunEnd(page, i);
          break;
        case '\\':
          i += 2;
          break;
        case '<': {
          const size_t end = TagEnd(page, i);
          HandleTag(page.substr(i, end - i));
          i = end;
          break;
        }
        default:  // '>' inside a link is left out of its text
          ++i;
          break;
      }
    }
    DecideAll();
  }

 private:
  // Index just after the tag that opens at `open`: its first ">" outside quoted runs,
  // or the end of the text.
  static size_t TagEnd(std::string_view page, size_t open) {
    size_t j = open + 1;
    for (;;) {
      j = FindFirstOf<'>', '"', '\''>(page, j);
      if (j >= page.size()) return page.size();
      if (page[j] == '>') return j + 1;
      j = QuotedRunEnd(page, j);
    }
  }

  // Where the scan resumes after the quoted run opening at index `q` (a quote); the
  // last character of the text is never examined.
  static size_t QuotedRunEnd(std::string_view page, size_t q) {
    const size_t last = page.size() - 1;
    if (q >= last) return page.size();
    const std::string_view examined = page.substr(0, last);
    return (page[q] == '"' ? FindFirstOf<'"', '\r', '\n'>(examined, q + 1)
                           : FindFirstOf<'\'', '\r', '\n'>(examined, q + 1)) +
           1;
  }

  // The link state is followed in every mode: free images are those outside links.
  void HandleTag(std::string_view tag) {
    if (tag.size() >= 2 && AsciiUpper(tag[1]) == 'A') {
      StartLink(tag);
    } else if (inside_link_ && StartsWithUpper(tag, "</A>")) {
      inside_link_ = false;
      if (collect_links_) DecideOnLink();
      thumbnail_.clear();
    } else if (StartsWithUpper(tag, "<IMG")) {
      HandleImage(tag);
    }
  }

  void StartLink(std::string_view tag) {
    const size_t at = FindHref(tag);
    if (at == kNone) return;
    inside_link_ = true;
    link_text_.clear();
    thumbnail_.clear();
    if (!collect_links_) return;
    ReadUrlAttributeInto(base_, site_root_, tag, at + 6, target_);
    unwrapped_ = false;
    if (unwrap_url_redirects_) {
      const size_t url = target_.find("url=");
      if (url != kNone) {
        target_.erase(0, url + 4);
        target_.erase(std::min(target_.find('&'), target_.size()));
        unwrapped_ = true;
      }
    }
    // The index is consulted at "</A>", a hundred bytes or so later.
    target_hash_ = CaselessHash(target_);
    index_.Prefetch(target_hash_);
  }

  void HandleImage(std::string_view tag) {
    // Otherwise the value would be overwritten or cleared before anyone reads it.
    if (!(inside_link_ ? collect_links_ : collect_free_images_)) return;
    size_t value_at = kNone;  // 1-based position of the value
    if (const SrcAttribute src = FindSrc(tag); src.at != kNone && !src.spaced) {
      value_at = src.at + 5;
    } else if (src.at != kNone) {
      const size_t equals = SkipBlanks(tag, src.at + 5);
      if (equals <= tag.size() && tag[equals - 1] == '=') value_at = equals + 1;
    }
    if (value_at == kNone) {
      thumbnail_.clear();
    } else {
      ReadUrlAttributeInto(base_, site_root_, tag, value_at, thumbnail_);
    }
    if (collect_free_images_ && !inside_link_ && !thumbnail_.empty() &&
        ExtensionInList(thumbnail_, filter_)) {
      // Outside a link the current thumbnail is never read again: the decision takes it.
      Decision& image = Queue(false, CaselessHash(thumbnail_));
      image.target.swap(thumbnail_);
      image.thumbnail.clear();
      image.link_text.clear();
      thumbnail_.clear();
    }
  }

  void DecideOnLink() {
    if (!unwrapped_ && !ExtensionInList(target_, filter_)) return;
    if (thumbnail_required_ && thumbnail_.empty()) return;
    if (target_.starts_with(kClickPrefix)) {
      target_ = target_.substr(kClickPrefix.size(), kClickTargetMax);
      target_.erase(std::min(target_.find('&'), target_.size()));
      target_hash_ = CaselessHash(target_);
    }
    if (!thumbnail_.empty() && !ExtensionInList(thumbnail_, kThumbnailFilter)) thumbnail_.clear();
    // The link's values are never read again: the decision takes them.
    Decision& link = Queue(true, target_hash_);
    link.target.swap(target_);
    link.thumbnail.swap(thumbnail_);
    link.link_text.swap(link_text_);
    target_.clear();
    thumbnail_.clear();
    link_text_.clear();
  }

  // Decisions that consult the index wait in a short queue, so that the index slot each
  // one needs arrives from memory meanwhile. They are taken in order and nothing else
  // reads the index or the lists, so the outcome is that of deciding at once.
  struct Decision {
    bool link = false;
    uint32_t hash = 0;  // CaselessHash(target)
    std::string target, thumbnail, link_text;
  };

  Decision& Queue(bool link, uint32_t hash) {
    if (queued_ == kDecisionsAhead) DecideFirst();
    Decision& decision = decisions_[(first_queued_ + queued_) % kDecisionsAhead];
    ++queued_;
    decision.link = link;
    decision.hash = hash;
    index_.Prefetch(hash);
    return decision;
  }

  void DecideFirst() {
    Decision& d = decisions_[first_queued_];
    first_queued_ = (first_queued_ + 1) % kDecisionsAhead;
    --queued_;
    if (d.link) {
      // The previous accepted target starts empty, so an empty target is a duplicate until
      // a link is accepted; from then on the previous accepted target is always in the set
      // too, so the set alone decides.
      if (d.target.empty() && !link_accepted_) return;
      if (index_.Flags(d.target, d.hash) & TargetIndex::kLink) return;
      Append(d.target, d.thumbnail, d.link_text, d.hash, TargetIndex::kLink);
      link_accepted_ = true;
    } else if (!Listed(d.target, d.hash)) {
      Append(d.target, {}, {}, d.hash, 0);
    }
  }

  void DecideAll() {
    while (queued_ > 0) DecideFirst();
  }

  // Whether the targets list holds `address` in any letter case. The index is built
  // only once a free image is tested, and then follows the list as it grows.
  bool Listed(std::string_view address, uint32_t hash) {
    if (!listing_) {
      for (size_t entry = 0; entry < targets_.size(); ++entry) {
        index_.Mark(entry, CaselessHash(targets_[entry]), TargetIndex::kListed);
      }
      listing_ = true;
    }
    return (index_.Flags(address, hash) & TargetIndex::kListed) != 0;
  }

  // Appends one entry to every list, or to none, and indexes its target with `flags`
  // (and as listed once the list is indexed). `hash` is the target's CaselessHash.
  void Append(std::string_view target_view, std::string_view thumbnail_view,
              std::string_view link_text_view, uint32_t hash, uint32_t flags) {
    std::string target(target_view), thumbnail(thumbnail_view);
    std::string link_text(link_texts_ != nullptr ? link_text_view : std::string_view());
    MakeRoomFor(targets_, 1);
    MakeRoomFor(thumbnails_, 1);
    if (link_texts_ != nullptr) MakeRoomFor(*link_texts_, 1);
    targets_.push_back(std::move(target));
    thumbnails_.push_back(std::move(thumbnail));
    if (link_texts_ != nullptr) link_texts_->push_back(std::move(link_text));
    if (listing_) flags |= TargetIndex::kListed;
    if (flags != 0) index_.Mark(targets_.size() - 1, hash, flags);
  }

  const std::string base_;
  const std::string site_root_;
  const std::string_view filter_;
  const bool collect_links_;
  const bool collect_free_images_;
  const bool thumbnail_required_;
  const bool unwrap_url_redirects_;
  std::vector<std::string>& targets_;
  std::vector<std::string>& thumbnails_;
  std::vector<std::string>* const link_texts_;

  bool inside_link_ = false;
  bool unwrapped_ = false;
  std::string target_;
  uint32_t target_hash_ = 0;  // CaselessHash(target_)
  std::string thumbnail_;
  std::string link_text_;
  TargetIndex index_;
  bool listing_ = false;        // the index holds every entry of the targets list
  bool link_accepted_ = false;  // by this analysis
  static constexpr size_t kDecisionsAhead = 8;
  std::array<Decision, kDecisionsAhead> decisions_;
  size_t first_queued_ = 0;
  size_t queued_ = 0;
  const std::string_view page_;
};

// Room left for the page text in a console message that must still end its line.
constexpr std::string_view kFailurePrefix = "Exception dans l'analyse de ";
constexpr size_t kFailureEchoMax = TConsole::kMessageCapacity - 1 - kFailurePrefix.size() - 1;

void ReportFailure(std::string_view page_text) {
  size_t echo = std::min(page_text.size(), kFailureEchoMax);
  // Never end the echo inside a UTF-8 sequence.
  if (echo < page_text.size()) {
    while (echo > 0 && (static_cast<unsigned char>(page_text[echo]) & 0xC0) == 0x80) --echo;
  }
  try {
    MainConsole.PrintColor(kColourRed, "Exception dans l'analyse de %.*s\n", static_cast<int>(echo),
                           echo == 0 ? "" : page_text.data());
  } catch (...) {
    // The result already tells the caller; a console that cannot print loses the line.
  }
}

bool DropThroughMarker(std::string& target, std::string_view marker) {
  const size_t at = target.find(marker);
  if (at == kNone || at == 0) return false;
  target.erase(0, at + 1);
  return true;
}

}  // namespace

AnalyseOptions HuntAnalysis(std::string_view filter, bool links, bool free_images,
                            bool thumbnail_required) {
  return {filter, links, free_images, thumbnail_required, filter == kPageExtensionList};
}

bool AnalysePage(std::string_view page_text, std::string_view page_url,
                 const AnalyseOptions& options, std::vector<std::string>& targets,
                 std::vector<std::string>& thumbnails, std::vector<std::string>* link_texts) {
  try {
    PageScan scan(page_text, page_url, options, targets, thumbnails, link_texts);
    scan.Run();
    return true;
  } catch (...) {
    ReportFailure(page_text);
    return false;
  }
}

SelectedLink SelectLink(std::string_view target, const std::string* link_text,
                        const std::vector<std::string>* inclusion_lines,
                        const std::vector<std::string>* exclusion_lines, bool indirect_links) {
  SelectedLink result;
  result.target.assign(target);
  if (indirect_links) {
    for (std::string_view marker : {"=http://", "?http://", ",http://"}) {
      while (DropThroughMarker(result.target, marker)) {
      }
    }
  }
  const std::string lowered_target = AsciiLowerCopy(result.target);
  if (link_text != nullptr) result.link_text = AsciiLowerCopy(*link_text);
  const std::string& text = result.link_text;

  result.accepted = true;
  if (inclusion_lines != nullptr && !inclusion_lines->empty()) {
    const std::vector<std::string>& lines = *inclusion_lines;
    if (lines.size() == 2) {
      result.accepted = lines[0] <= text && text <= lines[1];
    } else {
      result.accepted = false;
      for (const std::string& line : lines) {
        if (line == text) {
          result.accepted = true;
          break;
        }
      }
    }
  }
  if (result.accepted && exclusion_lines != nullptr) {
    for (const std::string& line : *exclusion_lines) {
      if (line.empty()) continue;
      if (lowered_target.find(line) != kNone || text.find(line) != kNone) {
        result.accepted = false;
        break;
      }
    }
  }
  return result;
}

std::string UnwrapGalleryLink(std::string_view target) {
  size_t at = target.find("tgp.php");
  if (at == kNone) at = target.find("tgp2.php");
  if (at == kNone) return std::string(target);
  std::string_view kept = target.substr(at);
  for (int parameter = 0; parameter < 3; ++parameter) {
    const size_t amp = kept.find('&');
    if (amp == kNone) break;
    kept.remove_prefix(amp + 1);
  }
  if (kept.starts_with("amp;")) kept.remove_prefix(4);
  std::string address = "http://";
  address.append(kept);
  return address;
}

}  // namespace glanoir
