/*
 * Lets the engine's commands and refresh read and drive the main window without knowing its
 * widgets. The two view classes keep no state of their own: each call goes straight to the
 * controls, flags or workers of the TDial they refer to, so both see the same deletion flag and
 * hand-overs. Engine values such as button and label names are mapped to widgets by small lookup
 * functions, and text crosses as UTF-8 std::string. The date class turns dates into the locale's
 * short format and back.
 */
#include "ui/dialports.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QStringList>

#include "ui/dial.h"
#include "ui/dialogs.h"
#include "ui/qtcolour.h"

namespace glanoir {
namespace {

std::vector<std::string> Lines(const QPlainTextEdit* edit) {
  std::vector<std::string> lines;
  const QString text = edit->toPlainText();
  // Splitting an empty string would give one empty line, so an empty box is returned as no lines
  // at all. A trailing newline still counts: "a\n" gives "a" and "".
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// Reverses Lines, except that a list holding one empty string makes an empty box and reads back as
// no lines.
QString Joined(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list.join('\n');
}

QString U(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CivilDate QtDateLocale::Today() const {
  const QDate today = QDate::currentDate();
  return {today.year(), static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day())};
}

// An invalid date, such as month 13, comes out as an empty string.
std::string QtDateLocale::ShortDate(const CivilDate& date) const {
  const QDate value(date.year, static_cast<int>(date.month), static_cast<int>(date.day));
  return locale_.toString(value, QLocale::ShortFormat).toStdString();
}

std::optional<CivilDate> QtDateLocale::ParseDateTime(std::string_view text) const {
  const QString value =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  // Three readings are tried in turn: a short date, a short date with time, then an ISO date. The
  // first valid one wins.
  QDate date = locale_.toDate(value, QLocale::ShortFormat);
  if (!date.isValid()) {
    const QDateTime stamp = locale_.toDateTime(value, QLocale::ShortFormat);
    if (stamp.isValid()) date = stamp.date();
  }
  // Only the part before the first space is read, so "2024-05-03 10:20" is parsed as "2024-05-03".
  if (!date.isValid()) date = QDate::fromString(value.section(' ', 0, 0), Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  // A two-digit year is read in the 1900s; the list dates this program writes are recent.
  const QString format = locale_.dateFormat(QLocale::ShortFormat);
  // Applies only when the locale's short format lacks a four-digit year. There "24" is read as
  // 1924 and becomes 2024, while "85" is read as 1985 and stays.
  if (!format.contains("yyyy") && date.year() < 1970) date = date.addYears(100);
  return CivilDate{date.year(), static_cast<unsigned>(date.month()),
                   static_cast<unsigned>(date.day())};
}

std::string QtDateLocale::DateSeparator() const {
  // The first character of the short format that is not a letter of a date field.
  const QString format = locale_.dateFormat(QLocale::ShortFormat);
  // "dd/MM/yyyy" gives "/" and "d.M.yy" gives "."; apostrophes are skipped because they quote
  // literal text in a Qt format.
  for (const QChar ch : format) {
    if (!ch.isLetter() && ch != '\'') return QString(ch).toStdString();
  }
  return "/";
}

std::string DialHuntWindow::AddressText() const { return dial_.c_.Adresse->text().toStdString(); }

void DialHuntWindow::SetAddressText(const std::string& text) {
  dial_.c_.Adresse->setText(QString::fromStdString(text));
}

void DialHuntWindow::SetAddressColour(AddressColour colour) {
  QLineEdit* edit = dial_.c_.Adresse;
  switch (colour) {
    case AddressColour::kWindow:
      // An empty style sheet drops the override, so the field takes its normal look again.
      edit->setStyleSheet(QString());
      break;
    case AddressColour::kLime:
      edit->setStyleSheet("background-color: #00ff00; color: black;");
      break;
    case AddressColour::kRed:
      edit->setStyleSheet("background-color: #ff0000; color: white;");
      break;
  }
  // Keeps the colour as a number on the widget, so it can be read back without parsing the style
  // sheet.
  edit->setProperty("addressColour", static_cast<int>(colour));
}

bool DialHuntWindow::ThumbnailRequired() const { return dial_.c_.CheckBoxMiniature->isChecked(); }

bool DialHuntWindow::LoadThumbnailsAfter() const {
  return dial_.c_.CheckBoxChargerMiniatures->isChecked();
}

int DialHuntWindow::SimultaneousDownloads() const { return dial_.c_.SpinBoxSimultanes->value(); }

std::string DialHuntWindow::ExtensionsText() const {
  return dial_.c_.Extensions->currentText().toStdString();
}

std::vector<std::string> DialHuntWindow::InclusionLines() const {
  return Lines(dial_.c_.Filtrage2);
}

void DialHuntWindow::AppendInclusionLine(const std::string& line) {
  // Adds a paragraph after the existing text, whereas the exclusion list is replaced as a whole.
  dial_.c_.Filtrage2->appendPlainText(U(line));
}

std::vector<std::string> DialHuntWindow::ExclusionLines() const {
  return Lines(dial_.c_.MemoExclusion);
}

void DialHuntWindow::SetExclusionLines(const std::vector<std::string>& lines) {
  dial_.c_.MemoExclusion->setPlainText(Joined(lines));
}

std::string DialHuntWindow::DateListeText() const {
  return dial_.c_.DateListe->text().toStdString();
}

void DialHuntWindow::SetDateListeText(const std::string& text) {
  dial_.c_.DateListe->setText(U(text));
}

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added without a case;
// the final return covers values outside the enumeration.
QToolButton* ButtonOf(const DialControls& c, HuntButton button) {
  switch (button) {
    case HuntButton::kPlay:
      return c.SpeedButtonPlay;
    case HuntButton::kImageIn:
      return c.SpeedButtonImageIn;
    case HuntButton::kDouble:
      return c.SpeedButtonDouble;
    case HuntButton::kReplay:
      return c.SpeedButtonReplay;
    case HuntButton::kAspirer:
      return c.SpeedButtonAspirer;
    case HuntButton::kAspirer2:
      return c.SpeedButtonAspirer2;
    case HuntButton::kEffacer:
      return c.SpeedButtonEffacer;
    case HuntButton::kStop:
      return c.SpeedButtonStop;
  }
  return c.SpeedButtonStop;
}

QToolButton* ButtonOf(const DialControls& c, RefreshView::Button button) {
  switch (button) {
    case RefreshView::Button::kPage:
      return c.SpeedButtonPage;
    case RefreshView::Button::kRecord:
      return c.SpeedButtonRecord;
    case RefreshView::Button::kRecordMiniatures:
      return c.SpeedButtonRecordMiniatures;
  }
  return c.SpeedButtonPage;
}

QLabel* LabelOf(const DialControls& c, RefreshView::Text text) {
  switch (text) {
    case RefreshView::Text::kLabelPage:
      return c.LabelPage;
    case RefreshView::Text::kLabelRecord:
      return c.LabelRecord;
    case RefreshView::Text::kLabelRecordMinia:
      return c.LabelRecordMinia;
    case RefreshView::Text::kMemFree:
      return c.memFree;
  }
  return c.memFree;
}

}  // namespace

bool DialHuntWindow::ButtonDown(HuntButton button) const {
  return ButtonOf(dial_.c_, button)->isChecked();
}

void DialHuntWindow::SetButtonDown(HuntButton button, bool down) {
  ButtonOf(dial_.c_, button)->setChecked(down);
  // Stop is the one button whose state is also passed to the workers; setting the widget alone
  // would not tell them here.
  if (button == HuntButton::kStop) dial_.workers_->SetStopDown(down);
}

bool DialHuntWindow::MainTabActive() const {
  // Compares the page widget and not its index, so reordering the tabs doesn't change the result.
  return dial_.c_.PageControl1->currentWidget() == dial_.c_.TabSheetMain;
}

void DialHuntWindow::SetModified() { dial_.modified_ = true; }
bool DialHuntWindow::DeletionFlag() const { return dial_.deletion_flag_; }
void DialHuntWindow::SetDeletionFlag(bool raised) { dial_.deletion_flag_ = raised; }
bool DialHuntWindow::ListStopFlag() const { return dial_.list_stop_flag_; }
void DialHuntWindow::SetListStopFlag(bool raised) { dial_.list_stop_flag_ = raised; }

// Runs the hand-overs first, then Qt's queued events. Slots for clicks and timers can run inside
// this call, so a caller must expect flags, buttons and text to have changed when it returns.
void DialHuntWindow::ProcessPendingEvents() {
  dial_.RunHandOvers();
  QCoreApplication::processEvents();
}

void DialHuntWindow::RunHandOvers() { dial_.RunHandOvers(); }

bool DialHuntWindow::Confirm(const std::string& text, const std::string& caption) {
  // Goes through the window's dialog port, so the answer comes from whichever WindowDialogs the
  // window holds.
  return dial_.Dialogs().Confirm(text, caption);
}

void DialHuntWindow::ShowError(const std::string& message) {
  dial_.Dialogs().Message(message, "Glanoir", MessageIcon::kError);
}

std::optional<std::string> DialHuntWindow::AskText(const std::string& title,
                                                   const std::string& prompt) {
  return dial_.Dialogs().Text(title, prompt);
}

// Returns a reference into the window, so dates_ must be set before the call and the result must
// not outlive it.
const DateLocale& DialHuntWindow::Dates() const { return *dial_.dates_; }

bool DialRefreshView::DeletionFlag() const { return dial_.deletion_flag_; }

bool DialRefreshView::ButtonDown(Button button) const {
  return ButtonOf(dial_.c_, button)->isChecked();
}

void DialRefreshView::SetButtonDown(Button button, bool down) {
  ButtonOf(dial_.c_, button)->setChecked(down);
}

std::string DialRefreshView::TextOf(Text text) const {
  return LabelOf(dial_.c_, text)->text().toStdString();
}

void DialRefreshView::SetText(Text text, const std::string& value) {
  LabelOf(dial_.c_, text)->setText(U(value));
}

void DialRefreshView::SetMemFreeColour(uint32_t colour) {
  QLabel* gauge = dial_.c_.memFree;
  // The widget hands out its palette read-only, so a copy is changed and set back.
  QPalette palette = gauge->palette();
  palette.setColor(QPalette::Window, ToQColor(colour, palette));
  palette.setColor(QPalette::WindowText, QColor(Qt::black));
  gauge->setPalette(palette);
}

void DialRefreshView::SetProgress(int64_t done, int64_t total) {
  // A bar counts in int: large counts are scaled down to a range it takes.
  QProgressBar* bar = dial_.c_.ProgressBarGeneral;
  constexpr int64_t kRange = 1 << 20;
  const int64_t shown_total = std::min(total, kRange);
  // With total 4,194,304 and done 1,048,576, the bar shows 262,144 of 1,048,576, still a quarter.
  // Multiplying before dividing keeps the fraction; the product fits in 64 bits while done is
  // below 2^43.
  const int64_t shown_done = total > kRange ? done * kRange / total : done;
  // An empty range would show a busy bar: a job with nothing to do shows an empty one.
  bar->setRange(0, static_cast<int>(std::max<int64_t>(shown_total, 1)));
  // Set after the range, because QProgressBar ignores a value outside its current range.
  bar->setValue(static_cast<int>(shown_done));
}

void DialRefreshView::RunHandOvers() { dial_.RunHandOvers(); }

}  // namespace glanoir
