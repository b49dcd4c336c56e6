// How much memory the system has left, from /proc/meminfo, and the free-memory gauge
// that the main window's toolbar shows from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glanoir {

// Sizes in kibibytes. The page file is the commit limit and what is left of it after
// the committed memory; the virtual memory is the physical memory and its available part.
struct MemoryStatus {
  uint64_t page_file_total = 0;      // CommitLimit
  uint64_t page_file_available = 0;  // CommitLimit - Committed_AS, never below 0
  uint64_t virtual_total = 0;        // MemTotal
  uint64_t virtual_available = 0;    // MemAvailable
};

// A meminfo text longer than this is not a meminfo text.
inline constexpr size_t kMaxMemInfoBytes = size_t{256} * 1024;

// Reads a meminfo text ("Name:   value kB" lines). Null when the text is too long or
// lacks one of the four values.
[[nodiscard]] std::optional<MemoryStatus> ParseMemInfo(std::string_view text);

// The status of this machine; null when /proc/meminfo cannot be read or parsed.
[[nodiscard]] std::optional<MemoryStatus> ReadMemoryStatus(
    const std::string& path = "/proc/meminfo");

struct MemoryGauge {
  uint32_t percent = 0;  // 0 to 100
  uint32_t colour = 0;   // 0x00BBGGRR
};

inline constexpr uint32_t kGaugeRed = 0x000000FF;      // below 10 %
inline constexpr uint32_t kGaugeFuchsia = 0x00FF00FF;  // below 20 %
inline constexpr uint32_t kGaugeYellow = 0x0000FFFF;   // below 30 %
inline constexpr uint32_t kGaugeLime = 0x0000FF00;     // 30 % and more

// The share of memory available (MemAvailable of MemTotal), an unsigned division of what
// is available by a hundredth of the total. The commit charge is no limit here (memory is
// overcommitted: the committed total swings far above what is ever used), so the page
// file's figures are left out. A total too small to have a hundredth tells nothing: the
// gauge then shows 100.
[[nodiscard]] MemoryGauge FreeMemoryGauge(const MemoryStatus& status);

// What the gauge shows from one reading to the next: the mean of the last few readings,
// so that the page cache coming and going does not make it jump, while a real fall shows
// within a few readings.
class MemoryGaugeSmoother {
 public:
  static constexpr size_t kReadings = 4;
  // Takes a reading (0 to 100) and gives the percentage to show.
  [[nodiscard]] uint32_t Add(uint32_t percent);

 private:
  uint32_t readings_[kReadings] = {};
  size_t count_ = 0;
  size_t next_ = 0;
};

// The gauge's colour for a percentage.
[[nodiscard]] uint32_t GaugeColour(uint32_t percent);

}  // namespace glanoir
