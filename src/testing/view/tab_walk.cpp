/*
 * Drives the focus with synthetic Tab events and checks where it went. The list from TabWalk feeds
 * both checks: ReadingOrderBreaks compares neighbours by position, Unreached looks for controls
 * missing from it. The dialog must be shown first, since TakesTab turns down invisible widgets and
 * the walk would come back empty. ReadingOrderBreaks dereferences the listed pointers, so those
 * widgets must still exist.
 */
#include "testing/view/tab_walk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

namespace tvm::testing {
namespace {

QString Name(const QWidget* w) {
  return QStringLiteral("%1 (%2)").arg(w->objectName(),
                                       QString::fromLatin1(w->metaObject()->className()));
}

QRect InDialog(const QWidget& dialog, const QWidget* w) {
  return {w->mapTo(&dialog, QPoint(0, 0)), w->size()};
}

// The mask accepts StrongFocus too, which contains the TabFocus bit. A widget with a focus proxy
// is left out because the proxy receives the focus instead.
bool TakesTab(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
         w->focusProxy() == nullptr;
}

// A radio button that Tab passes by: unchecked while another of its exclusive group is checked.
bool SkippedRadio(const QWidget* w) {
  const auto* radio = qobject_cast<const QRadioButton*>(w);
  if (radio == nullptr || radio->isChecked() || !radio->autoExclusive()) return false;
  // Auto-exclusive radio buttons form a group by sharing a parent, so only siblings are searched;
  // with none checked, no button counts as skipped.
  for (const QObject* o : radio->parent()->children()) {
    const auto* other = qobject_cast<const QRadioButton*>(o);
    if (other != nullptr && other != radio && other->autoExclusive() && other->isChecked())
      return true;
  }
  return false;
}

}  // namespace

std::vector<QWidget*> TabWalk(QWidget& dialog, int limit) {
  std::vector<QWidget*> walk;
  QWidget* first = nullptr;
  // The focus chain is a ring through the dialog itself, so meeting the dialog again ends the
  // search.
  for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain())
    if (dialog.isAncestorOf(w) && TakesTab(w)) {
      first = w;
      break;
    }
  if (first == nullptr) return walk;
  QApplication::setActiveWindow(&dialog);
  first->setFocus(Qt::TabFocusReason);
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return walk;
  walk.push_back(focus);
  for (int i = 0; i < limit; ++i) {
    // Press and release, as the window system delivers the key to the focus widget.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // The press may already have moved the focus, so the release goes to the widget that holds it
    // now.
    if (QWidget* now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
    focus = QApplication::focusWidget();
    if (focus == nullptr || focus == walk.front()) break;
    // A time field takes Tab from its hour to its minute first.
    if (focus != walk.back()) walk.push_back(focus);
  }
  return walk;
}

QStringList ReadingOrderBreaks(const QWidget& dialog, const std::vector<QWidget*>& walk) {
  QStringList breaks;
  for (size_t i = 1; i < walk.size(); ++i) {
    const QRect a = InDialog(dialog, walk[i - 1]), b = InDialog(dialog, walk[i]);
    // On one row when either's vertical centre lies within the other.
    const bool sameRow = (b.center().y() >= a.top() && b.center().y() <= a.bottom()) ||
                         (a.center().y() >= b.top() && a.center().y() <= b.bottom());
    // With a from y 10 to 29 and b from 14 to 37, b's centre 25 lies within a: one row, so b must
    // start further right, and equal left edges count as a break. With b from 40 to 59, neither
    // centre (19 and 49) lies within the other, and b passes as the lower one.
    const bool ok = sameRow ? b.left() > a.left() : b.center().y() > a.center().y();
    if (!ok)
      breaks << QStringLiteral("%1 → %2: %3 (%4,%5) после (%6,%7)")
                    .arg(Name(walk[i - 1]), Name(walk[i]),
                         sameRow ? QStringLiteral("левее в той же строке") : QStringLiteral("выше"))
                    .arg(b.left())
                    .arg(b.top())
                    .arg(a.left())
                    .arg(a.top());
  }
  return breaks;
}

QStringList Unreached(const QWidget& dialog, const std::vector<QWidget*>& walk) {
  QStringList missed;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // findChildren also returns widgets inside child windows; the window() test drops them.
    if (w->window() != &dialog || !TakesTab(w) || SkippedRadio(w)) continue;
    // Parts of composite controls (a spin box's edit, a list's viewport) are reached through
    // their control.
    bool part = false;
    for (QWidget* p = w->parentWidget(); p != nullptr && p != &dialog; p = p->parentWidget())
      if (TakesTab(p) || qobject_cast<QAbstractButton*>(p) != nullptr) part = true;
    if (part || std::find(walk.begin(), walk.end(), w) != walk.end()) continue;
    missed << Name(w);
  }
  return missed;
}

}  // namespace tvm::testing
