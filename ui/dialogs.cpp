/*
 * Puts questions to the user through Qt's modal dialogs, or answers them from queues filled
 * beforehand. Both classes reduce the outcome to the same few forms: a bool, an Answer, or an
 * optional string that is absent on cancel. In the scripted class a call first records what was
 * asked, then takes the front of its queue. Open, save and folder pickers draw on one shared
 * queue, so their answers must be queued in the order the pickers are called.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace glanoir {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QFileDialog::Options Plain() { return QFileDialog::Options(); }

}  // namespace

bool QtDialogs::Confirm(const std::string& text, const std::string& caption) {
  // Cancel is the default button, so a stray Enter declines; closing the box counts as Cancel too.
  return QMessageBox::warning(parent_, Q(caption), Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtDialogs::Message(const std::string& text, const std::string& caption, MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      QMessageBox::information(parent_, Q(caption), Q(text));
      break;
    case MessageIcon::kWarning:
      QMessageBox::warning(parent_, Q(caption), Q(text));
      break;
    case MessageIcon::kError:
      QMessageBox::critical(parent_, Q(caption), Q(text));
      break;
  }
}

Answer QtDialogs::YesNoCancel(const std::string& text, const std::string& caption) {
  const auto button = QMessageBox::question(
      parent_, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
      QMessageBox::Cancel);
  if (button == QMessageBox::Yes) return Answer::kYes;
  if (button == QMessageBox::No) return Answer::kNo;
  // Takes in Cancel, Escape and closing the box, so only an explicit button yields yes or no.
  return Answer::kCancel;
}

std::optional<std::string> QtDialogs::OpenFile(const FileDialogRequest& request) {
  QStringList filters;
  for (const auto& f : request.filters) filters << Q(f);
  // Qt takes the filters as one string, with ";;" between entries.
  const QString path = QFileDialog::getOpenFileName(parent_, Q(request.title), QString(),
                                                    filters.join(";;"), nullptr, Plain());
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtDialogs::SaveFile(const FileDialogRequest& request) {
  // A dialog object is built here because Qt's static getSaveFileName has no parameter for a
  // default suffix.
  QFileDialog dialog(parent_, Q(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const auto& f : request.filters) filters << Q(f);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(Q(request.default_suffix));
  // Qt's option is the negative of the request's flag: confirm_overwrite false, the default, lets
  // an existing file be chosen without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirm_overwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtDialogs::Folder(const std::string& title, const std::string& start) {
  const QString path = QFileDialog::getExistingDirectory(parent_, Q(title), Q(start));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtDialogs::Text(const std::string& title, const std::string& prompt) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent_, Q(title), Q(prompt), QLineEdit::Normal, QString(), &ok);
  // Tests ok and not the text, since an accepted empty line is a valid answer, distinct from
  // cancelling.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

bool ScriptedDialogs::Confirm(const std::string& text, const std::string& caption) {
  asked.push_back({"confirm", text, caption, {}});
  if (confirms.empty()) return false;
  const bool answer = confirms.front();
  confirms.pop_front();
  return answer;
}

void ScriptedDialogs::Message(const std::string& text, const std::string& caption, MessageIcon) {
  // A message needs no answer, so no queue is consumed; the icon is not recorded.
  asked.push_back({"message", text, caption, {}});
}

Answer ScriptedDialogs::YesNoCancel(const std::string& text, const std::string& caption) {
  asked.push_back({"question", text, caption, {}});
  if (answers.empty()) return Answer::kCancel;
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::NextFile(const char* kind, const std::string& title,
                                                     const std::vector<std::string>& filters) {
  // Pickers have no body text: the title goes into the caption and text stays empty.
  asked.push_back({kind, "", title, filters});
  // An exhausted queue and a queued nullopt both read as a cancelled picker.
  if (files.empty()) return std::nullopt;
  std::optional<std::string> answer = files.front();
  files.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::OpenFile(const FileDialogRequest& request) {
  return NextFile("open", request.title, request.filters);
}

std::optional<std::string> ScriptedDialogs::SaveFile(const FileDialogRequest& request) {
  std::optional<std::string> path = NextFile("save", request.title, request.filters);
  // The dialog adds the default extension to a name typed without one.
  if (path && !request.default_suffix.empty()) {
    // Looks for the dot only after the last slash, so dots in folder names don't count: with
    // suffix "txt", "/a.b/list" becomes "/a.b/list.txt", while "/a/list.csv" stays as it is.
    const auto slash = path->find_last_of('/');
    const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (name.find('.') == std::string::npos) *path += "." + request.default_suffix;
  }
  return path;
}

std::optional<std::string> ScriptedDialogs::Folder(const std::string& title, const std::string&) {
  return NextFile("folder", title);
}

}  // namespace glanoir

namespace glanoir {

std::optional<std::string> ScriptedDialogs::Text(const std::string& title,
                                                 const std::string& prompt) {
  // The prompt is recorded as the text and the title as the caption.
  asked.push_back({"text", prompt, title, {}});
  if (texts.empty()) return std::nullopt;
  std::optional<std::string> answer = texts.front();
  texts.pop_front();
  return answer;
}

}  // namespace glanoir
