// Controls by number. Every dialog is built from a Qt Designer template in resources/ whose
// controls carry their number as the dynamic property `ctlId`; dialog code reaches them by that
// number, so that code and the control tables read alike: Control<QPushButton>(this, 4084).
#pragma once

#include <QWidget>
#include <cassert>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tvm::ui {

// The dynamic property that carries a control's number in the templates.
inline constexpr char kCtlIdProperty[] = "ctlId";

// The dynamic property that carries a window's dialog number in its template: the number the
// dialog tour names its pictures by and finds the shown window by.
inline constexpr char kDialogNumberProperty[] = "dialogNumber";

// The dialog number of `window` (from its template), or 0 when it has none.
int DialogNumber(const QObject* window);

// The numbers of the standard buttons: the OK button (the Enter key) and "Отмена" (Escape).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The control numbered `id` among the widgets of `window` (its own nested windows excluded),
// or nullptr. Never asserts: for code that asks whether a control exists.
QWidget* FindControl(const QWidget* window, int id);

// The control numbered `id` as a T, or nullptr when there is none or it is of another kind.
template <typename T>
T* TryControl(const QWidget* window, int id) {
  static_assert(std::is_base_of_v<QWidget, T>, "controls are widgets");
  return qobject_cast<T*>(FindControl(window, id));
}

// Reports a control that a dialog expected and its template lacks (or has of another kind).
void ReportMissingControl(const QWidget* window, int id, const char* expectedKind, bool found);

// The control numbered `id` as a T. A missing control, or one of another kind, is a fault in the
// template or the code: it is reported, asserts in debug builds and yields nullptr otherwise.
template <typename T>
T* Control(const QWidget* window, int id) {
  QWidget* widget = FindControl(window, id);
  T* control = qobject_cast<T*>(widget);
  if (control == nullptr) {
    ReportMissingControl(window, id, T::staticMetaObject.className(), widget != nullptr);
    assert(control != nullptr && "control missing or of another kind");
  }
  return control;
}

// Show, hide, enable or disable each listed control of `window`, in list order.
void ShowControls(QWidget* window, std::initializer_list<int> ids);
void HideControls(QWidget* window, std::initializer_list<int> ids);
void EnableControls(QWidget* window, std::initializer_list<int> ids);
void DisableControls(QWidget* window, std::initializer_list<int> ids);

// A rectangle in screen coordinates with exclusive right and bottom edges, so that
// right - left is the width, as the layout rules of the windows count it.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  QRect ToQRect() const { return QRect(left, top, width(), height()); }
  bool operator==(const ScreenRect&) const = default;
};

// The client area of `window` (inside its frame) in screen coordinates.
ScreenRect ClientRectOnScreen(const QWidget* window);
// The outer rectangle of `widget` in screen coordinates: with the frame for a window, the
// widget's own area for a control.
ScreenRect WindowRectOnScreen(const QWidget* widget);

// An up-down and the edit it is attached to are one spin box in a template: the box carries the
// up-down's number and names its edit's number in the property `editCtlId`, which goes to the
// box's own text field, so that both numbers reach the control they stand for. Call after
// loading the template.
inline constexpr char kEditCtlIdProperty[] = "editCtlId";
void AttachUpDownEdits(QWidget* window);

// Text from the core (UTF-8) for a control.
QString Utf8(std::string_view text);

// Numbers that more than one control of `window` carries (a fault of the template).
std::vector<int> DuplicateControlIds(const QWidget* window);

// Builds `window` from its template compiled by uic:
//   LoadTemplate<Ui::MainWindow>(this);
// The generated form object only holds pointers to the widgets it created (owned by the
// window), so it is not kept: the code reaches its controls by number. Checks in debug builds
// that no number is used twice.
template <typename Form, typename Window>
void LoadTemplate(Window* window) {
  Form form;
  form.setupUi(window);
  assert(DuplicateControlIds(window).empty() && "control number used twice in a template");
}

}  // namespace tvm::ui
