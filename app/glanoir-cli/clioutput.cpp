/*
 * Turns records into lines of text or JSON, and keeps a self-rewriting progress line, log messages
 * and stop signals from disturbing each other on a terminal. RecordWriter::Write() builds a whole
 * line first and hands it to the stream in one call. The progress line and the console view meet
 * through progress_on_screen and one mutex: Show() marks an unfinished line as being on the
 * terminal, and a message that starts a line takes the mark away and clears it. The signal handler
 * just sets two flags, which running work polls through StopOnInterrupt::Requested().
 */
#include "app/glanoir-cli/clioutput.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/console.h"
#include "support/progresstext.h"
#include "support/tsv.h"

namespace glanoir::cli {
namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when its first byte does not
// start one (overlong forms, surrogates and values past U+10FFFF are not valid).
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Without the higher bound, E0 80 80 would pass as a three-byte spelling of U+0000; A0 makes
    // these forms start at U+0800.
    if (lead == 0xE0) low = 0xA0;
    // ED 9F BF is U+D7FF, the last character before the surrogates.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, and this test also keeps the
  // reads below inside it.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscapedCode(std::string& out, unsigned code) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

}  // namespace

std::string JsonString(std::string_view text, bool& raw) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8SequenceLength(text.substr(i));
      if (length == 0) {
        AppendEscapedCode(out, c);  // the byte as the character U+00XX
        raw = true;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendEscapedCode(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string JsonRecord(std::string_view type, std::initializer_list<Field> fields) {
  // One flag goes through all the JsonString() calls, which set it but never clear it, so a bad
  // byte in one field marks the whole record.
  bool raw = false;
  std::string out = "{\"type\":";
  out += JsonString(type, raw);
  for (const Field& field : fields) {
    out += ',';
    out += JsonString(field.name, raw);
    out += ':';
    // An empty number would leave nothing after the colon and break the object, so it is written
    // as an empty string.
    if (field.number && !field.value.empty()) {
      out.append(field.value);
    } else {
      out += JsonString(field.value, raw);
    }
  }
  if (raw) out += ",\"raw_bytes\":true";
  out += '}';
  return out;
}

void RecordWriter::Write(std::string_view type, std::initializer_list<Field> fields) {
  std::string line;
  if (json_) {
    line = JsonRecord(type, fields);
  } else {
    line = EscapeField(type);
    for (const Field& field : fields) {
      line += '\t';
      line += EscapeField(field.value);
    }
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
}

namespace {

// A progress line is on the terminal without its line end.
std::atomic<bool> progress_on_screen{false};

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void OnStopSignal(int signal_number) {
  // A second signal leaves the first number in place; zero means that none has come yet.
  if (stop_signal == 0) stop_signal = signal_number;
  stop_requested = 1;
}

}  // namespace

StopOnInterrupt::StopOnInterrupt() {
  // The flags outlive the object, so a request left by an earlier one is dropped before the
  // handlers are installed.
  stop_requested = 0;
  stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopOnInterrupt::~StopOnInterrupt() {
  // The default actions come back here, not whatever handlers were set before the constructor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

bool StopOnInterrupt::Requested() { return stop_requested != 0; }
int StopOnInterrupt::Signal() { return stop_signal; }
void StopOnInterrupt::Request() { stop_requested = 1; }

std::mutex& StandardErrorLock() {
  static std::mutex lock;
  return lock;
}

void ClearProgressLine(std::FILE* stream) {
  // The exchange tests and takes the mark in one step, so a line is cleared once.
  if (progress_on_screen.exchange(false)) std::fputs("\r\x1b[K", stream);
}

ProgressAwareConsoleView::ProgressAwareConsoleView(std::FILE* stream)
    : inner_(stream, ColourAllowedOn(stream)), stream_(stream) {}

void ProgressAwareConsoleView::InsertText(std::string_view text) {
  if (text.empty()) return;
  const std::lock_guard guard(StandardErrorLock());
  if (at_line_start_) ClearProgressLine(stream_);
  inner_.InsertText(text);
  // A message may come in several pieces: after "a" the next piece continues the line and skips
  // the clearing, after "a\n" it does not.
  at_line_start_ = text.back() == '\n';
}

bool ColourAllowed(bool is_terminal) {
  if (!is_terminal) return false;
  if (std::getenv("NO_COLOR") != nullptr) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool ColourAllowedOn(std::FILE* stream) { return ColourAllowed(isatty(fileno(stream)) != 0); }

ProgressLine::ProgressLine(std::string label, std::uint64_t total, const Verbosity& verbosity,
                           std::FILE* stream)
    : ProgressLine(std::move(label), total, verbosity, stream, isatty(fileno(stream)) != 0) {}

ProgressLine::ProgressLine(std::string label, std::uint64_t total, const Verbosity& verbosity,
                           std::FILE* stream, bool is_terminal)
    : label_(std::move(label)),
      total_(total),
      stream_(stream),
      terminal_(is_terminal),
      enabled_(!verbosity.quiet && (is_terminal || verbosity.progress)) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Update(std::uint64_t done, std::uint64_t bytes) {
  // The state is stored before the early returns, so Finish() can show a last step that the
  // interval held back.
  done_ = done;
  bytes_ = bytes;
  if (!enabled_ || finished_) return;
  const auto now = Clock::now();
  const auto interval = terminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
  // On a terminal, updates at 0, 40 and 120 ms write the first and the third.
  if (shown_ && now - last_shown_ < interval) return;
  last_shown_ = now;
  Show(false);
}

void ProgressLine::Finish() {
  if (finished_) return;
  finished_ = true;
  // A job too short to have shown anything leaves no line behind.
  if (!enabled_ || !shown_) return;
  // Shown again when it changed since, or a message cleared it off the terminal.
  if (done_ != shown_done_ || total_ != shown_total_ || (terminal_ && !progress_on_screen)) {
    // Show() takes the lock itself and the mutex is not recursive, so it must be called without
    // the lock held.
    Show(true);
  } else if (terminal_) {
    const std::lock_guard guard(StandardErrorLock());
    std::fputc('\n', stream_);  // the state is on screen already: only end its line
    std::fflush(stream_);
    progress_on_screen = false;
  }
}

void ProgressLine::Show(bool last) {
  const std::lock_guard guard(StandardErrorLock());
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::string text = Text(label_, done_, total_, bytes_, seconds);
  if (terminal_) {
    // Carriage return, then clear to the end of the line.
    std::fprintf(stream_, "\r\x1b[K%s%s", text.c_str(), last ? "\n" : "");
    progress_on_screen = !last;
  } else {
    std::fprintf(stream_, "%s\n", text.c_str());
  }
  std::fflush(stream_);
  shown_ = true;
  shown_done_ = done_;
  shown_total_ = total_;
}

std::string ProgressLine::Text(std::string_view label, std::uint64_t done, std::uint64_t total,
                               std::uint64_t bytes, double seconds) {
  std::string text(label);
  char part[96];
  if (total > 0) {
    std::snprintf(part, sizeof part, " %llu / %llu", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  } else {
    std::snprintf(part, sizeof part, " %llu", static_cast<unsigned long long>(done));
  }
  text += part;
  // The early return also keeps a zero count and a near-zero time out of the rate and time-left
  // texts.
  if (seconds < 0.5 || done == 0) return text;  // no rate worth showing yet
  text += bytes > 0 ? ByteRateText(bytes, seconds) : ItemRateText(done, seconds);
  text += TimeLeftText(done, total, seconds);
  return text;
}

}  // namespace glanoir::cli
