// The program's single log: every subsystem prints short lines to a console,
// which writes them into the text view attached to it (a rich view with colours,
// or a plain view of lines). Also home of the language flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>

namespace glanoir {

class MainThreadQueue;

// Colours are Windows colour values, 0x00BBGGRR; 0xFF0000nn is system colour nn.
inline constexpr uint32_t kColourRed = 255;
inline constexpr uint32_t kColourGreen = 32768;
inline constexpr uint32_t kColourWindowText = 0xFF000008;

// Font styles of a message, as a bit set.
enum FontStyle : uint8_t {
  kStyleNone = 0,
  kStyleBold = 1,
  kStyleItalic = 2,
  kStyleUnderline = 4,
  kStyleStrikeOut = 8,
};

// A text control with colours and styles. Called on the console's owner thread only
// (or under the console lock when the console has no main-thread queue).
class RichConsoleView {
 public:
  virtual ~RichConsoleView() = default;
  // Colour and style of the control's font: what a plain Print uses.
  virtual uint32_t DefaultColour() const = 0;
  virtual uint8_t DefaultStyle() const = 0;
  virtual uint32_t InsertionColour() const = 0;
  virtual uint8_t InsertionStyle() const = 0;
  virtual void SetInsertionColour(uint32_t colour) = 0;
  virtual void SetInsertionStyle(uint8_t style) = 0;
  // Puts the insertion point at the end of the text, wherever the user left it.
  virtual void MoveInsertionToEnd() = 0;
  // Inserts the text at the insertion point with the insertion attributes.
  virtual void InsertText(std::string_view text) = 0;
  // Makes the newest text visible. May throw; the console ignores failures here.
  virtual void ShowEnd() = 0;
};

// A plain multi-line edit: a list of lines that may have a capacity.
class PlainConsoleView {
 public:
  virtual ~PlainConsoleView() = default;
  virtual size_t LineCount() const = 0;
  virtual std::string_view Line(size_t index) const = 0;
  // Adds a line at the end; a view at its capacity refuses it (the count does not grow).
  virtual void AddLine(std::string_view text) = 0;
  virtual void SetLine(size_t index, std::string_view text) = 0;
  virtual void DeleteLine(size_t index) = 0;
};

// Console log. Not copyable; views are not owned and must outlive their attachment.
class TConsole {
 public:
  // Room of the message record, terminating zero included; longer messages are cut.
  static constexpr size_t kMessageCapacity = 2000;

  TConsole();
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // Formats by the printf rules and outputs with the view's default colour and style.
  // Returns the number of characters of the message (after any cut).
  int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same with the given colour and no style.
  int PrintColor(uint32_t colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Outputs an already formatted text (cut to the record like any message).
  int PrintText(uint32_t colour, uint8_t style, std::string_view text);
  int PrintText(std::string_view text);

  void AttachRichEdit(RichConsoleView* view);
  void AttachMemo(PlainConsoleView* view);
  void Detach();

  // Messages printed on another thread than the owner are handed to the owner
  // thread through this queue, in order. Without a queue they are output on the
  // printing thread itself, under the console lock (headless programs).
  void SetMainThreadQueue(MainThreadQueue* queue);

  std::thread::id OwnerThread() const { return owner_; }

 private:
  int Output(uint32_t colour, uint8_t style, bool default_attributes, const char* text, int length);
  void OutputNow(uint32_t colour, uint8_t style, bool default_attributes, std::string_view text);
  void OutputRich(uint32_t colour, uint8_t style, bool default_attributes, std::string_view text);
  void OutputPlain(std::string_view text);

  RichConsoleView* rich_ = nullptr;
  PlainConsoleView* plain_ = nullptr;
  bool line_open_ = false;
  std::thread::id owner_;
  std::atomic<MainThreadQueue*> queue_{nullptr};
};

// The console every unit prints to.
extern TConsole MainConsole;

// True: messages in French; false: in English. French at start.
extern std::atomic<bool> LanguageFrench;

// Picks the text of a bilingual message pair by the language flag.
inline const char* Tr(const char* french, const char* english) {
  return LanguageFrench.load(std::memory_order_relaxed) ? french : english;
}

// Creates the process-wide console lock once; true when it exists afterwards.
bool CreateConsoleLock();

}  // namespace glanoir
