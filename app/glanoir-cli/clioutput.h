// How the headless tool writes its results and its progress: one record per line, either
// tab-separated (fields escaped, see support/tsv.h) or, with --json, one JSON object per
// line; a progress line on standard error that rewrites itself on a terminal; and the rule
// for colours on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "support/consoleviews.h"

namespace glanoir::cli {

// One field of a record: its column name (lower case, '_' between words) and its value.
// A number is written bare in JSON; the caller gives its decimal text.
struct Field {
  std::string_view name;
  std::string_view value;
  bool number = false;
};

// The JSON object of a record: {"type":TYPE,NAME:VALUE,...} with no line end. Text that is
// not valid UTF-8 is written with each invalid byte as the character of the same code
// (\u00XX) and the object then ends with "raw_bytes":true.
[[nodiscard]] std::string JsonRecord(std::string_view type, std::initializer_list<Field> fields);
// A JSON string literal (quotes included) of `text`; sets `raw` when a byte of it was not
// part of valid UTF-8.
[[nodiscard]] std::string JsonString(std::string_view text, bool& raw);

// Writes a command's records to standard output (or `out`), in text or JSON form.
class RecordWriter {
 public:
  explicit RecordWriter(bool json, std::FILE* out = stdout) : json_(json), out_(out) {}
  bool Json() const { return json_; }
  // The text form is the type then the values, tab-separated, escaped.
  void Write(std::string_view type, std::initializer_list<Field> fields);

 private:
  bool json_;
  std::FILE* out_;
};

// While alive, SIGINT and SIGTERM ask the running work to stop at its next step (a hunt
// stops its transfers, a collection operation ends between two sets and writes its
// indexes as the files are) instead of the process being killed half-way; the work may
// ask the same (a failed write of its output). The first signal is the one kept. One at a
// time.
class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

  [[nodiscard]] static bool Requested();
  // The signal that asked first, 0 when none did (kept after the object goes).
  [[nodiscard]] static int Signal();
  static void Request();
};

// How chatty a run is, from -q/--quiet, -v/--verbose and --progress.
struct Verbosity {
  bool quiet = false;     // only errors on standard error
  bool verbose = false;   // also each transfer
  bool progress = false;  // a progress line even off a terminal
};

// Colours and escape sequences are used on a terminal, never when NO_COLOR is set (to any
// value) or TERM is "dumb".
[[nodiscard]] bool ColourAllowed(bool is_terminal);
// Same, from the process's environment and whether `stream` is a terminal.
[[nodiscard]] bool ColourAllowedOn(std::FILE* stream);

// Standard error is shared by the progress line, the console and the tool's own lines:
// each of their writes takes this lock.
[[nodiscard]] std::mutex& StandardErrorLock();
// Under that lock: clears a progress line left on the terminal, if any; it shows again at
// its next update.
void ClearProgressLine(std::FILE* stream);

// The tool's console view on standard error: a message that starts while a progress line
// is on the terminal first clears that line, so the two never run into each other.
class ProgressAwareConsoleView : public RichConsoleView {
 public:
  explicit ProgressAwareConsoleView(std::FILE* stream);
  uint32_t DefaultColour() const override { return inner_.DefaultColour(); }
  uint8_t DefaultStyle() const override { return inner_.DefaultStyle(); }
  uint32_t InsertionColour() const override { return inner_.InsertionColour(); }
  uint8_t InsertionStyle() const override { return inner_.InsertionStyle(); }
  void SetInsertionColour(uint32_t colour) override { inner_.SetInsertionColour(colour); }
  void SetInsertionStyle(uint8_t style) override { inner_.SetInsertionStyle(style); }
  void MoveInsertionToEnd() override { inner_.MoveInsertionToEnd(); }
  void InsertText(std::string_view text) override;
  void ShowEnd() override { inner_.ShowEnd(); }

 private:
  TerminalConsoleView inner_;
  std::FILE* stream_;
  bool at_line_start_ = true;
};

// "done / total — rate — time left" of a long job. On a terminal one line on standard
// error rewrites itself (at most ten times a second); off a terminal nothing is written
// unless asked for with --progress, and then at most one line a second. Quiet runs write
// nothing. Finish() (or the destructor) writes the last state and ends the line.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(std::string label, std::uint64_t total, const Verbosity& verbosity,
               std::FILE* stream = stderr);
  // For tests: whether the stream is a terminal is given, not asked.
  ProgressLine(std::string label, std::uint64_t total, const Verbosity& verbosity,
               std::FILE* stream, bool is_terminal);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void SetTotal(std::uint64_t total) { total_ = total; }
  // `done` units of the total, and optionally the bytes moved so far (the rate is then in
  // bytes per second, else in units per second).
  void Update(std::uint64_t done, std::uint64_t bytes = 0);
  void Finish();

  // The text of a state, without line control: "label 312 / 2000 — 4.1 MB/s — 0:42 left".
  [[nodiscard]] static std::string Text(std::string_view label, std::uint64_t done,
                                        std::uint64_t total, std::uint64_t bytes, double seconds);

 private:
  void Show(bool last);

  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t bytes_ = 0;
  std::FILE* stream_;
  bool terminal_;
  bool enabled_;
  bool finished_ = false;
  bool shown_ = false;
  std::uint64_t shown_done_ = 0;  // the state last written
  std::uint64_t shown_total_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_{};
};

}  // namespace glanoir::cli
