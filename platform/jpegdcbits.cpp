/*
 * Copies entropy-coded bytes into one unstuffed buffer and notes where each restart interval
 * starts and stops. Segments lie back to back, so a cursor that overruns one reads the next one's
 * bytes, and zero padding follows the last.
 */
#include "platform/jpegdcbits.h"

namespace glanoir::jpegdc {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr int kFirstRestartMarker = 0xD0;
constexpr int kLastRestartMarker = 0xD7;

}  // namespace

bool EntropyData::Load(std::span<const std::uint8_t> data, std::size_t intervals, bool restarts) {
  bytes_.clear();
  segments_.clear();
  if (data.size() > kMaxEntropyBytes) return false;
  bytes_.reserve(data.size() + kPaddingBytes);
  const std::uint8_t* at = data.data();
  const std::uint8_t* const end = data.data() + data.size();
  std::size_t begin = 0;
  while (segments_.size() < intervals) {
    const void* found = std::memchr(at, kMarkerPrefix, static_cast<std::size_t>(end - at));
    const std::uint8_t* prefix = found == nullptr ? end : static_cast<const std::uint8_t*>(found);
    bytes_.insert(bytes_.end(), at, prefix);
    // libjpeg takes any run of FF bytes as one: FF ... FF 00 is a data byte FF, FF ... FF XX
    // (XX not 0) is marker XX.
    const std::uint8_t* code = prefix;
    while (code != end && *code == kMarkerPrefix) ++code;
    if (code == end) {
      // A run of FF that reaches the end of the file names no marker, so it adds no bytes.
      segments_.push_back({begin, bytes_.size(), 0});
      break;
    }
    if (*code == 0) {
      bytes_.push_back(kMarkerPrefix);
      at = code + 1;
      continue;
    }
    // For 12 FF 00 34 FF D0 56 the buffer holds 12 FF 34 56, with segments {0, 3, D0} and {3, 4,
    // 0}.
    segments_.push_back({begin, bytes_.size(), *code});
    if (!restarts || *code < kFirstRestartMarker || *code > kLastRestartMarker) break;
    at = code + 1;
    begin = bytes_.size();
  }
  bytes_.resize(bytes_.size() + kPaddingBytes, 0);
  return true;
}

}  // namespace glanoir::jpegdc
