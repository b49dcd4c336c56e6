/*
 * Parses, formats and advances calendar dates, leaving month lengths and leap years to
 * std::chrono. ParseDateTime moves one position through the text with Digits and Skip, checks any
 * trailing time with IsTime, and accepts the result only if the calendar has that day.
 */
#include "window/huntcommandsdates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace glanoir {

namespace {

// A field of 1 to `most` digits at `at`; moves `at` past it.
std::optional<unsigned> Digits(std::string_view text, size_t& at, size_t least, size_t most) {
  unsigned value = 0;
  size_t count = 0;
  // Stops at the limit even when more digits follow: "123" with a limit of 2 gives 12 and leaves
  // the 3 for the caller's next test to reject.
  while (at < text.size() && count < most && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    ++at;
    ++count;
  }
  if (count < least) return std::nullopt;
  return value;
}

bool Skip(std::string_view text, size_t& at, std::string_view separator) {
  // An empty separator never matches, so a locale built with one parses no date.
  if (separator.empty() || text.substr(at, separator.size()) != separator) return false;
  at += separator.size();
  return true;
}

// "h:mm" or "h:mm:ss" and nothing after.
bool IsTime(std::string_view text) {
  size_t at = 0;
  if (!Digits(text, at, 1, 2) || !Skip(text, at, ":") || !Digits(text, at, 2, 2)) return false;
  // Seconds may be absent, but a started field must be complete: "9:05" and "9:05:30" pass,
  // "9:05:3" does not.
  if (at < text.size() && (!Skip(text, at, ":") || !Digits(text, at, 2, 2))) return false;
  return at == text.size();
}

std::chrono::year_month_day Chrono(const CivilDate& date) {
  return std::chrono::year{date.year} / std::chrono::month{date.month} / std::chrono::day{date.day};
}

}  // namespace

CivilDate PlainDateLocale::Today() const {
  if (today_) return *today_;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
          static_cast<unsigned>(local.tm_mday)};
}

std::string PlainDateLocale::ShortDate(const CivilDate& date) const {
  char text[48];
  std::snprintf(text, sizeof text, "%02u%s%02u%s%04d", date.day, separator_.c_str(), date.month,
                separator_.c_str(), date.year);
  return text;
}

std::optional<CivilDate> PlainDateLocale::ParseDateTime(std::string_view text) const {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t at = 0;
  const std::optional<unsigned> day = Digits(text, at, 1, 2);
  if (!day || !Skip(text, at, separator_)) return std::nullopt;
  const std::optional<unsigned> month = Digits(text, at, 1, 2);
  if (!month || !Skip(text, at, separator_)) return std::nullopt;
  // Exactly four digits, so a two-digit year is refused and no century has to be chosen.
  const std::optional<unsigned> year = Digits(text, at, 4, 4);
  if (!year) return std::nullopt;
  // Trailing blanks are gone by now, so a blank here has something after it, which must be a time.
  if (at < text.size()) {
    if (text[at] != ' ') return std::nullopt;
    std::string_view time = text.substr(at);
    while (!time.empty() && time.front() == ' ') time.remove_prefix(1);
    if (!IsTime(time)) return std::nullopt;
  }
  const CivilDate date{static_cast<int>(*year), *month, *day};
  // ok() refuses days such as 31 April; year 0 is valid to chrono and needs its own test.
  if (!Chrono(date).ok() || *year == 0) return std::nullopt;
  return date;
}

CivilDate NextDay(const CivilDate& date) {
  // Counting in days carries over month and year ends: 31 December gives 1 January of the next
  // year.
  const std::chrono::year_month_day next{std::chrono::sys_days{Chrono(date)} +
                                         std::chrono::days{1}};
  return {static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
          static_cast<unsigned>(next.day())};
}

std::string MonthDayYear(const CivilDate& date, std::string_view separator) {
  char text[48];
  // The copy supplies the terminator that %s needs. At 16 characters each, two separators and
  // eight digits take 40, which fits in 48.
  const std::string sep(separator.substr(0, 16));
  std::snprintf(text, sizeof text, "%02u%s%02u%s%04d", date.month, sep.c_str(), date.day,
                sep.c_str(), date.year);
  return text;
}

}  // namespace glanoir
