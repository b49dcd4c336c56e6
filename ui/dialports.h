// The main window as the engine's commands and periodic refresh see it.
#pragma once

#include <QLocale>

#include "window/cyclique.h"
#include "window/huntcommands.h"
#include "window/huntcommandsdates.h"

namespace glanoir {

// A forward declaration is enough, since the views hold only references to it.
class TDial;

// The system's short date format and separator, from QLocale.
class QtDateLocale : public DateLocale {
 public:
  CivilDate Today() const override;
  std::string ShortDate(const CivilDate& date) const override;
  // Takes a date with or without a time and returns only the date; nullopt when no known form
  // fits.
  std::optional<CivilDate> ParseDateTime(std::string_view text) const override;
  std::string DateSeparator() const override;

 private:
  QLocale locale_;  // the default locale: the system's unless a test sets another
};

// What a hunt command may read or change in the main window, passed on directly to its controls
// and flags.
class DialHuntWindow : public HuntWindow {
 public:
  explicit DialHuntWindow(TDial& dial) : dial_(dial) {}
  std::string AddressText() const override;
  void SetAddressText(const std::string& text) override;
  void SetAddressColour(AddressColour colour) override;
  bool ThumbnailRequired() const override;
  bool LoadThumbnailsAfter() const override;
  std::string ExtensionsText() const override;
  int SimultaneousDownloads() const override;
  std::vector<std::string> InclusionLines() const override;
  void AppendInclusionLine(const std::string& line) override;
  std::vector<std::string> ExclusionLines() const override;
  void SetExclusionLines(const std::vector<std::string>& lines) override;
  std::string DateListeText() const override;
  void SetDateListeText(const std::string& text) override;
  bool ButtonDown(HuntButton button) const override;
  // Changes the button's checked state; for kStop it also informs the workers.
  void SetButtonDown(HuntButton button, bool down) override;
  bool MainTabActive() const override;
  void SetModified() override;
  bool DeletionFlag() const override;
  void SetDeletionFlag(bool raised) override;
  bool ListStopFlag() const override;
  void SetListStopFlag(bool raised) override;
  // Handles the hand-overs and then Qt's events, so user actions may run during the call;
  // RunHandOvers does the first part alone.
  void ProcessPendingEvents() override;
  void RunHandOvers() override;
  bool Confirm(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& message) override;
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt) override;
  const DateLocale& Dates() const override;

 private:
  // Not owned: the window must outlive this object.
  TDial& dial_;
};

// The narrower view for the periodic refresh: a few buttons and labels, the memory gauge and the
// progress bar.
class DialRefreshView : public RefreshView {
 public:
  explicit DialRefreshView(TDial& dial) : dial_(dial) {}
  bool DeletionFlag() const override;
  bool ButtonDown(Button button) const override;
  void SetButtonDown(Button button, bool down) override;
  // Reads the label's current text from the widget, so no separate copy can drift from what is
  // displayed.
  std::string TextOf(Text text) const override;
  void SetText(Text text, const std::string& value) override;
  void SetMemFreeColour(uint32_t colour) override;
  // Both counts share one unit of the caller's choice, as only their ratio shows; a total of zero
  // gives an empty bar.
  void SetProgress(int64_t done, int64_t total) override;
  void RunHandOvers() override;

 private:
  TDial& dial_;
};

}  // namespace glanoir
