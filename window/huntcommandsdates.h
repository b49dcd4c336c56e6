// Dates as the hunt commands need them: today, the system's short date format (the
// list date of DateListe) and its separator. The window plugs in the system's locale;
// PlainDateLocale is the fixed "dd/mm/yyyy" form of the headless tool and the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glanoir {

struct CivilDate {
  int year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
  bool operator==(const CivilDate&) const = default;
};

class DateLocale {
 public:
  virtual ~DateLocale() = default;
  [[nodiscard]] virtual CivilDate Today() const = 0;
  // The date in the system's short date format.
  [[nodiscard]] virtual std::string ShortDate(const CivilDate& date) const = 0;
  // A date, possibly followed by a time, in the system's format; null when the text is
  // not one.
  [[nodiscard]] virtual std::optional<CivilDate> ParseDateTime(std::string_view text) const = 0;
  [[nodiscard]] virtual std::string DateSeparator() const = 0;
};

// Day, month and four-digit year, with the given separator; an optional time after a
// blank is accepted and ignored. Today comes from the local clock unless it is fixed.
class PlainDateLocale : public DateLocale {
 public:
  explicit PlainDateLocale(std::string separator = "/", std::optional<CivilDate> today = {})
      : separator_(std::move(separator)), today_(today) {}

  [[nodiscard]] CivilDate Today() const override;
  [[nodiscard]] std::string ShortDate(const CivilDate& date) const override;
  [[nodiscard]] std::optional<CivilDate> ParseDateTime(std::string_view text) const override;
  [[nodiscard]] std::string DateSeparator() const override { return separator_; }

 private:
  std::string separator_;
  std::optional<CivilDate> today_;
};

// The day after; the calendar's rules for month and year ends and leap years.
[[nodiscard]] CivilDate NextDay(const CivilDate& date);

// "mm/dd/yyyy": month, day and year, two, two and four digits, with the separator.
[[nodiscard]] std::string MonthDayYear(const CivilDate& date, std::string_view separator);

}  // namespace glanoir
