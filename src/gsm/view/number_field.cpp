#include "gsm/view/number_field.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>
#include <algorithm>
#include <memory>
#include <vector>

#include "gsm/gsm_numbers.h"

namespace tvm::gsm {

namespace {

bool IsNumberCharacter(QChar c) { return NumberCharacter(c.unicode()); }

// The positions (ascending) that a number field drops from `text` with the caret at `caret`:
// every character that is neither a digit nor '+', then of the rest beyond kNumberMaxLength
// those just before the caret, and when the caret has fewer before it, those at the end.
std::vector<int> NumberDrops(const QString& text, int caret) {
  std::vector<int> drops;
  std::vector<int> kept;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    (IsNumberCharacter(text[i]) ? kept : drops).push_back(i);
  int excess = static_cast<int>(kept.size()) - kNumberMaxLength;
  if (excess > 0) {
    auto before = std::lower_bound(kept.begin(), kept.end(), caret);
    while (excess > 0 && before != kept.begin()) {
      --before;
      drops.push_back(*before);
      --excess;
    }
    for (auto it = kept.end(); excess > 0; --excess) drops.push_back(*--it);
  }
  std::sort(drops.begin(), drops.end());
  return drops;
}

// The one-line number field keeps its text through a validator, which may change the text and
// the caret of each edit.
class NumberValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    const std::vector<int> drops = NumberDrops(input, pos);
    for (auto it = drops.rbegin(); it != drops.rend(); ++it) {
      input.remove(*it, 1);
      if (*it < pos) --pos;
    }
    return Acceptable;
  }
};

}  // namespace

bool PhoneKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Shortcuts (copy, cut, paste, select all, undo) are the field's own; it types nothing
  // with Ctrl held.
  if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* multiLine = qobject_cast<QPlainTextEdit*>(watched)) {
        // The multi-line edit would take it as a line break: the dialog gets it instead.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(multiLine->window(), &copy);
        return true;
      }
      return false;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
      return false;
    default:
      break;
  }
  // A character key: only digits and '+'. Keys without a character (F1, Shift) pass.
  const QString text = key->text();
  return !std::all_of(text.begin(), text.end(), IsNumberCharacter);
}

void MakeNumberField(QLineEdit* edit) {
  edit->installEventFilter(new PhoneKeyFilter(edit));
  // No maximum length on the edit (its template has one): the validator keeps 13 characters
  // once it has taken out those that do not count, so a pasted "+7 (916) 123-45-67" keeps its
  // digits.
  edit->setMaxLength(32767);
  edit->setValidator(new NumberValidator(edit));
}

void MakeNumberField(QPlainTextEdit* edit) {
  edit->installEventFilter(new PhoneKeyFilter(edit));
  edit->setTabChangesFocus(true);
  auto fixing = std::make_shared<bool>(false);
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, fixing] {
    if (*fixing) return;
    const std::vector<int> drops = NumberDrops(edit->toPlainText(), edit->textCursor().position());
    if (drops.empty()) return;
    *fixing = true;
    // Joined to the edit that brought them, so that one undo takes back both.
    QTextCursor cursor(edit->document());
    cursor.joinPreviousEditBlock();
    for (auto it = drops.rbegin(); it != drops.rend(); ++it) {
      cursor.setPosition(*it);
      cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    *fixing = false;
  });
}

}  // namespace tvm::gsm
