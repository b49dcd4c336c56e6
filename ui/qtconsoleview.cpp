/*
 * Appends console text to a QTextEdit in the colour and style kept by the base class, and scrolls
 * to the bottom on request; both methods do nothing once the edit is gone.
 */
#include "ui/qtconsoleview.h"

#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>

#include "ui/qtcolour.h"

namespace glanoir {

QtConsoleView::QtConsoleView(QTextEdit* edit) : edit_(edit) {}

void QtConsoleView::InsertText(std::string_view text) {
  if (!edit_) return;
  QTextCharFormat format;
  format.setForeground(ToQColor(colour_, edit_->palette()));
  format.setFontWeight((style_ & kStyleBold) ? QFont::Bold : QFont::Normal);
  format.setFontItalic((style_ & kStyleItalic) != 0);
  format.setFontUnderline((style_ & kStyleUnderline) != 0);
  format.setFontStrikeOut((style_ & kStyleStrikeOut) != 0);
  // A separate cursor is moved to the end, so the text is appended there wherever the user has
  // clicked or selected in the edit.
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  // Console text is UTF-8; a broken sequence shows as a replacement character.
  cursor.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), format);
}

void QtConsoleView::ShowEnd() {
  if (!edit_) return;
  QScrollBar* bar = edit_->verticalScrollBar();
  if (bar) bar->setValue(bar->maximum());
}

}  // namespace glanoir
