// Every dialog the windows ask: message boxes, questions, file and folder pickers. The
// window program answers them with Qt's dialogs; GUI tests plug in scripted answers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/ports.h"

class QWidget;

namespace glanoir {

enum class MessageIcon { kInformation, kWarning, kError };
enum class Answer { kYes, kNo, kCancel };

struct FileDialogRequest {
  std::string title;
  std::vector<std::string> filters;  // "Configurations (*.glane)", ...
  std::string default_suffix;        // added to a name typed without extension
  bool confirm_overwrite = false;
};

class WindowDialogs : public DialogsPort {
 public:
  virtual void Message(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  virtual Answer YesNoCancel(const std::string& text, const std::string& caption) = 0;
  // Empty: cancelled.
  virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> Folder(const std::string& title, const std::string& start) = 0;
  // A line of text in a box (empty at first); none when cancelled.
  virtual std::optional<std::string> Text(const std::string& title, const std::string& prompt) = 0;
};

// Qt's modal dialogs over a parent window.
class QtDialogs : public WindowDialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  bool Confirm(const std::string& text, const std::string& caption) override;
  void Message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  Answer YesNoCancel(const std::string& text, const std::string& caption) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::string> Folder(const std::string& title, const std::string& start) override;
  std::optional<std::string> Text(const std::string& title, const std::string& prompt) override;

 private:
  QWidget* parent_;
};

// Answers given in advance, in order, and a record of what was asked. An unexpected
// question gets the cautious answer (Cancel, no file) and is recorded too.
class ScriptedDialogs : public WindowDialogs {
 public:
  struct Asked {
    std::string kind;  // "confirm", "message", "question", "open", "save", "folder", "text"
    std::string text;
    std::string caption;
    std::vector<std::string> filters;  // open and save: the filters offered
  };
  std::deque<bool> confirms;
  std::deque<Answer> answers;
  std::deque<std::optional<std::string>> files;  // open, save and folder answers
  std::deque<std::optional<std::string>> texts;  // text answers
  std::vector<Asked> asked;

  bool Confirm(const std::string& text, const std::string& caption) override;
  void Message(const std::string& text, const std::string& caption, MessageIcon icon) override;
  Answer YesNoCancel(const std::string& text, const std::string& caption) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  std::optional<std::string> Folder(const std::string& title, const std::string& start) override;
  std::optional<std::string> Text(const std::string& title, const std::string& prompt) override;

 private:
  std::optional<std::string> NextFile(const char* kind, const std::string& title,
                                      const std::vector<std::string>& filters = {});
};

}  // namespace glanoir
