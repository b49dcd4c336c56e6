#include "support/console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "support/mainthreadqueue.h"

namespace glanoir {

TConsole MainConsole;
std::atomic<bool> LanguageFrench{true};

namespace {

// The console lock lives until the process ends and is never closed, so it is a
// static object that CreateConsoleLock merely switches on.
std::recursive_timed_mutex console_lock;
std::atomic<bool> console_lock_created{false};

// Serialises view access when a message is output on the printing thread itself.
std::mutex direct_output_mutex;

constexpr auto kOwnerLockSlice = std::chrono::milliseconds(1);

// Takes the console lock if it exists. The owner thread keeps running the requests
// that workers queued for it while it waits, so a worker that holds the lock and
// waits for the owner thread can always finish.
class ConsoleLockHold {
 public:
  explicit ConsoleLockHold(MainThreadQueue* queue) {
    if (!console_lock_created.load(std::memory_order_acquire)) return;
    if (queue != nullptr && queue->IsOwnerThread()) {
      // Wakes at once for a queued request, and polls the lock in short slices.
      for (;;) {
        queue->RunPending();
        if (console_lock.try_lock()) break;
        queue->WaitForRequest(kOwnerLockSlice);
      }
    } else {
      console_lock.lock();
    }
    held_ = true;
  }
  ~ConsoleLockHold() {
    if (held_) console_lock.unlock();
  }
  ConsoleLockHold(const ConsoleLockHold&) = delete;
  ConsoleLockHold& operator=(const ConsoleLockHold&) = delete;

 private:
  bool held_ = false;
};

// Length of a message cut to the record, without splitting a UTF-8 sequence.
int CutLength(const char* text, int formatted) {
  if (formatted < 0) return 0;
  int limit = static_cast<int>(TConsole::kMessageCapacity) - 1;
  if (formatted <= limit) return formatted;
  int length = limit;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

}  // namespace

bool CreateConsoleLock() {
  console_lock_created.store(true, std::memory_order_release);
  return true;
}

TConsole::TConsole() : owner_(std::this_thread::get_id()) {}

TConsole::~TConsole() { Detach(); }

void TConsole::AttachRichEdit(RichConsoleView* view) {
  rich_ = view;
  plain_ = nullptr;
}

void TConsole::AttachMemo(PlainConsoleView* view) {
  rich_ = nullptr;
  plain_ = view;
  line_open_ = false;
}

void TConsole::Detach() {
  rich_ = nullptr;
  plain_ = nullptr;
}

void TConsole::SetMainThreadQueue(MainThreadQueue* queue) { queue_.store(queue); }

int TConsole::Print(const char* format, ...) {
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  int formatted = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Output(0, kStyleNone, true, text, CutLength(text, formatted));
}

int TConsole::PrintColor(uint32_t colour, const char* format, ...) {
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  int formatted = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Output(colour, kStyleNone, false, text, CutLength(text, formatted));
}

int TConsole::PrintText(uint32_t colour, uint8_t style, std::string_view text) {
  int length = CutLength(text.data(), static_cast<int>(std::min(text.size(), size_t{1} << 30)));
  return Output(colour, style, false, text.data(), length);
}

int TConsole::PrintText(std::string_view text) {
  int length = CutLength(text.data(), static_cast<int>(std::min(text.size(), size_t{1} << 30)));
  return Output(0, kStyleNone, true, text.data(), length);
}

int TConsole::Output(uint32_t colour, uint8_t style, bool default_attributes, const char* text,
                     int length) {
  std::string_view message(text, static_cast<size_t>(length));
  MainThreadQueue* queue = queue_.load();
  ConsoleLockHold hold(queue);
  if (queue == nullptr) {
    std::lock_guard lock(direct_output_mutex);
    OutputNow(colour, style, default_attributes, message);
  } else if (queue->IsOwnerThread()) {
    OutputNow(colour, style, default_attributes, message);
  } else {
    queue->RunOnOwner([&] { OutputNow(colour, style, default_attributes, message); });
  }
  return length;
}

void TConsole::OutputNow(uint32_t colour, uint8_t style, bool default_attributes,
                         std::string_view text) {
  try {
    if (rich_ != nullptr) {
      OutputRich(colour, style, default_attributes, text);
    } else if (plain_ != nullptr) {
      OutputPlain(text);
    }
  } catch (...) {
    // Printing reports no failure; a view that throws loses the message.
  }
}

void TConsole::OutputRich(uint32_t colour, uint8_t style, bool default_attributes,
                          std::string_view text) {
  RichConsoleView& view = *rich_;
  if (default_attributes) {
    colour = view.DefaultColour();
    style = view.DefaultStyle();
  }
  const uint32_t colour0 = view.InsertionColour();
  const uint8_t style0 = view.InsertionStyle();
  const bool colour_changed = colour != colour0;
  if (colour_changed) view.SetInsertionColour(colour);
  if (style != style0) view.SetInsertionStyle(style);
  view.MoveInsertionToEnd();
  view.InsertText(text);
  try {
    view.ShowEnd();
  } catch (...) {
  }
  if (colour_changed) view.SetInsertionColour(colour0);
  if (style != style0) view.SetInsertionStyle(style0);
}

void TConsole::OutputPlain(std::string_view text) {
  PlainConsoleView& view = *plain_;
  for (;;) {
    const size_t feed = text.find('\n');
    std::string_view piece = text.substr(0, feed);
    if (!piece.empty() && piece.front() == '\r') {
      piece.remove_prefix(1);
      if (line_open_) {
        if (view.LineCount() > 0) view.DeleteLine(view.LineCount() - 1);
        line_open_ = false;
      }
    }
    if (line_open_ && view.LineCount() > 0) {
      const size_t last = view.LineCount() - 1;
      std::string line(view.Line(last));
      line.append(piece);
      view.SetLine(last, line);
    } else {
      // A view at its capacity loses its oldest lines until the new one fits; an
      // empty view that still refuses can take nothing, and the line is lost.
      for (;;) {
        const size_t before = view.LineCount();
        view.AddLine(piece);
        if (view.LineCount() > before || before == 0) break;
        view.DeleteLine(0);
      }
    }
    line_open_ = feed == std::string_view::npos;
    if (feed == std::string_view::npos || feed + 1 >= text.size()) return;
    text.remove_prefix(feed + 1);
  }
}

}  // namespace glanoir
