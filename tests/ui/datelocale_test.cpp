#include <QLocale>

#include <gtest/gtest.h>

#include "ui/dialports.h"

namespace glanoir {
namespace {

// The list date written by one list analysis is read back by "+", in every locale.
TEST(QtDateLocaleTest, ShortDatesReadBackAsTheSameDay) {
  const QLocale before;
  for (const char* name : {"C", "en_US", "fr_FR", "de_DE", "ja_JP"}) {
    SCOPED_TRACE(name);
    QLocale::setDefault(QLocale(name));
    const QtDateLocale dates;
    for (const CivilDate day :
         {CivilDate{2009, 6, 1}, CivilDate{2026, 12, 31}, CivilDate{2024, 2, 29}}) {
      const std::string text = dates.ShortDate(day);
      const auto read = dates.ParseDateTime(text);
      ASSERT_TRUE(read.has_value()) << text;
      EXPECT_EQ(*read, day) << text;
    }
    EXPECT_EQ(dates.DateSeparator().size() >= 1, true);
    EXPECT_FALSE(dates.ParseDateTime("DateListe").has_value());
  }
  QLocale::setDefault(before);
}

}  // namespace
}  // namespace glanoir
