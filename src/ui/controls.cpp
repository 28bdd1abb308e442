#include "ui/controls.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QVariant>
#include <QtGlobal>
#include <map>

namespace tvm::ui {
namespace {

// The number `object` carries in `property`, or 0 when it carries none.
int NumberProperty(const QObject* object, const char* property) {
  const QVariant value = object->property(property);
  if (!value.isValid()) return 0;
  bool ok = false;
  const int id = value.toInt(&ok);
  return ok ? id : 0;
}

int ControlIdOf(const QObject* object) { return NumberProperty(object, kCtlIdProperty); }

// Depth first over the widgets of `parent`, skipping nested windows (another dialog owned by
// this one is not a control of it). Stops when `visit` returns true.
template <typename Visit>
bool ForEachControl(const QWidget* parent, const Visit& visit) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget->isWindow()) continue;
    if (visit(widget)) return true;
    if (ForEachControl(widget, visit)) return true;
  }
  return false;
}

template <typename Apply>
void ForEachListed(QWidget* window, std::initializer_list<int> ids, const Apply& apply) {
  for (const int id : ids) {
    if (QWidget* control = Control<QWidget>(window, id)) apply(control);
  }
}

}  // namespace

int DialogNumber(const QObject* window) {
  return window != nullptr ? NumberProperty(window, kDialogNumberProperty) : 0;
}

QWidget* FindControl(const QWidget* window, int id) {
  if (window == nullptr || id == 0) return nullptr;
  QWidget* found = nullptr;
  ForEachControl(window, [&](QWidget* widget) {
    if (ControlIdOf(widget) != id) return false;
    found = widget;
    return true;
  });
  return found;
}

void ReportMissingControl(const QWidget* window, int id, const char* expectedKind, bool found) {
  const QString name = window != nullptr ? window->objectName() : QStringLiteral("(none)");
  if (found) {
    qWarning("control %d of window %s is not a %s", id, qPrintable(name), expectedKind);
  } else {
    qWarning("window %s has no control %d", qPrintable(name), id);
  }
}

void ShowControls(QWidget* window, std::initializer_list<int> ids) {
  ForEachListed(window, ids, [](QWidget* control) { control->show(); });
}

void HideControls(QWidget* window, std::initializer_list<int> ids) {
  ForEachListed(window, ids, [](QWidget* control) { control->hide(); });
}

void EnableControls(QWidget* window, std::initializer_list<int> ids) {
  ForEachListed(window, ids, [](QWidget* control) { control->setEnabled(true); });
}

void DisableControls(QWidget* window, std::initializer_list<int> ids) {
  ForEachListed(window, ids, [](QWidget* control) { control->setEnabled(false); });
}

ScreenRect ClientRectOnScreen(const QWidget* window) {
  const QPoint topLeft = window->mapToGlobal(QPoint(0, 0));
  return ScreenRect{topLeft.x(), topLeft.y(), topLeft.x() + window->width(),
                    topLeft.y() + window->height()};
}

ScreenRect WindowRectOnScreen(const QWidget* widget) {
  if (widget->isWindow()) {
    const QRect frame = widget->frameGeometry();
    return ScreenRect{frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()};
  }
  return ClientRectOnScreen(widget);
}

std::vector<int> DuplicateControlIds(const QWidget* window) {
  std::map<int, int> counts;
  ForEachControl(window, [&](QWidget* widget) {
    if (const int id = ControlIdOf(widget); id != 0) ++counts[id];
    return false;
  });
  std::vector<int> duplicates;
  for (const auto& [id, count] : counts) {
    if (count > 1) duplicates.push_back(id);
  }
  return duplicates;
}

void AttachUpDownEdits(QWidget* window) {
  for (QSpinBox* spin : window->findChildren<QSpinBox*>()) {
    const QVariant edit = spin->property(kEditCtlIdProperty);
    if (!edit.isValid()) continue;
    if (auto* text = spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
      text->setProperty(kCtlIdProperty, edit);
  }
}

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tvm::ui
