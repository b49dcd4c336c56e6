/*
 * Turns meminfo text into four sizes, then the available share of memory into a percentage and a
 * colour. ReadMemoryStatus gathers the text and ParseMemInfo cuts it into lines; TakeLine keeps
 * the wanted values in a Fields, and a status comes out only when it is full. The gauge functions
 * work on plain numbers, and only the smoother keeps state between calls.
 */
#include "platform/memorystatus.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "support/uniquefile.h"

namespace glanoir {

namespace {

struct Fields {
  std::optional<uint64_t> commit_limit, committed, total, available;
};

// The decimal value after "Name:" and blanks; null on anything else or on overflow.
std::optional<uint64_t> ParseValue(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  if (i == rest.size() || rest[i] < '0' || rest[i] > '9') return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(rest[i] - '0');
    // Tests value * 10 + digit <= kMax without computing it, since the unsigned sum would wrap
    // silently.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void TakeLine(std::string_view line, Fields& fields) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  std::optional<uint64_t>* slot = nullptr;
  if (name == "CommitLimit") slot = &fields.commit_limit;
  if (name == "Committed_AS") slot = &fields.committed;
  if (name == "MemTotal") slot = &fields.total;
  if (name == "MemAvailable") slot = &fields.available;
  // The first value that parses wins; a line whose value fails leaves the slot empty, so a later
  // line of the same name can still fill it.
  if (slot != nullptr && !slot->has_value()) *slot = ParseValue(line.substr(colon + 1));
}

// Needs total >= 100, or the divisor is 0; FreeMemoryGauge checks that first. The cap matters
// because hundredth is rounded down: 150 of 199 gives 150 / 1, shown as 100.
uint32_t Percent(uint64_t available, uint64_t total) {
  const uint64_t hundredth = total / 100;
  return static_cast<uint32_t>(std::min<uint64_t>(available / hundredth, 100));
}

}  // namespace

std::optional<MemoryStatus> ParseMemInfo(std::string_view text) {
  if (text.size() > kMaxMemInfoBytes) return std::nullopt;
  Fields fields;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    TakeLine(text.substr(0, end), fields);
    // A last line without a newline has end == size, and remove_prefix must not go past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  if (!fields.commit_limit || !fields.committed || !fields.total || !fields.available) {
    return std::nullopt;
  }
  MemoryStatus status;
  status.page_file_total = *fields.commit_limit;
  // Overcommitting systems commit more than the limit: nothing is left then.
  status.page_file_available =
      *fields.committed < *fields.commit_limit ? *fields.commit_limit - *fields.committed : 0;
  status.virtual_total = *fields.total;
  status.virtual_available = *fields.available;
  return status;
}

std::optional<MemoryStatus> ReadMemoryStatus(const std::string& path) {
  const UniqueFile file = OpenFile(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    text.append(buffer, got);
    // Checked after each block, so an endless file cannot grow the text more than one buffer past
    // the limit.
    if (text.size() > kMaxMemInfoBytes) return std::nullopt;
  }
  return ParseMemInfo(text);
}

uint32_t GaugeColour(uint32_t percent) {
  if (percent < 10) return kGaugeRed;
  if (percent < 20) return kGaugeFuchsia;
  if (percent < 30) return kGaugeYellow;
  return kGaugeLime;
}

MemoryGauge FreeMemoryGauge(const MemoryStatus& status) {
  uint32_t percent = 100;
  if (status.virtual_total / 100 != 0) {
    percent = std::min(percent, Percent(status.virtual_available, status.virtual_total));
  }
  return {percent, GaugeColour(percent)};
}

uint32_t MemoryGaugeSmoother::Add(uint32_t percent) {
  readings_[next_] = std::min<uint32_t>(percent, 100);
  next_ = (next_ + 1) % kReadings;
  count_ = std::min(count_ + 1, kReadings);
  uint32_t sum = 0;
  // Until the ring is full, the readings sit in slots 0 to count_ - 1, so unused zeros do not pull
  // the mean down.
  for (size_t i = 0; i < count_; ++i) sum += readings_[i];
  // Adding half the count rounds to nearest: 20 and 21 give (41 + 1) / 2 = 21.
  return (sum + static_cast<uint32_t>(count_) / 2) / static_cast<uint32_t>(count_);
}

}  // namespace glanoir
