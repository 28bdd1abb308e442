#include "ui/controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <utility>
#include <vector>

#include "ui/context.h"
#include "testing/view/sample_dialog.h"
#include "testing/view/scripted_dialog_host.h"

namespace tvm::ui {
namespace {

class UiLayerControls : public ::testing::Test {
 protected:
  ScriptedDialogHost host_;
  UiContext ui_{host_};
  UiLayerSampleDialog dialog_{ui_};
};

QPushButton* NumberedButton(QWidget* parent, int id) {
  auto* button = new QPushButton(parent);
  button->setProperty(kCtlIdProperty, id);
  return button;
}

TEST_F(UiLayerControls, FindsControlsByNumberAndKind) {
  QPushButton* file = Control<QPushButton>(&dialog_, 4003);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->text(), QStringLiteral("Файл"));
  // Inside a group box of the template.
  EXPECT_NE(Control<QCheckBox>(&dialog_, 4014), nullptr);
  // A check box is a button too.
  EXPECT_NE(Control<QAbstractButton>(&dialog_, 4104), nullptr);
  EXPECT_EQ(FindControl(&dialog_, kIdOk), Control<QPushButton>(&dialog_, kIdOk));

  // Missing, or of another kind.
  EXPECT_EQ(TryControl<QWidget>(&dialog_, 9999), nullptr);
  EXPECT_EQ(TryControl<QPushButton>(&dialog_, 4009), nullptr);
  EXPECT_EQ(TryControl<QWidget>(&dialog_, 0), nullptr);
#ifdef NDEBUG
  EXPECT_EQ(Control<QPushButton>(&dialog_, 4009), nullptr);
  EXPECT_EQ(Control<QPushButton>(&dialog_, 9999), nullptr);
#endif
}

TEST_F(UiLayerControls, NestedWindowsAreNotControls) {
  // A dialog owned by this one keeps its controls to itself, even under the same number.
  auto* owned = new QDialog(&dialog_);
  QPushButton* inOwned = NumberedButton(owned, 4003);
  NumberedButton(owned, 5000);
  EXPECT_EQ(FindControl(&dialog_, 5000), nullptr);
  EXPECT_NE(Control<QPushButton>(&dialog_, 4003), inOwned);
  EXPECT_EQ(Control<QPushButton>(owned, 4003), inOwned);
}

TEST_F(UiLayerControls, TemplateNumbersAreUnique) {
  EXPECT_THAT(DuplicateControlIds(&dialog_), ::testing::IsEmpty());
  QWidget window;
  NumberedButton(&window, 7);
  auto* inner = new QWidget(&window);
  NumberedButton(inner, 7);
  NumberedButton(inner, 8);
  EXPECT_THAT(DuplicateControlIds(&window), ::testing::ElementsAre(7));
}

// Records show, hide and enable changes of the controls it watches, in the order they happen.
class ChangeRecorder : public QObject {
 public:
  void Watch(QWidget* window, std::initializer_list<int> ids) {
    for (const int id : ids) Control<QWidget>(window, id)->installEventFilter(this);
  }
  std::vector<std::pair<int, QEvent::Type>> changes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::EnabledChange) {
      changes.emplace_back(watched->property(kCtlIdProperty).toInt(), type);
    }
    return false;
  }
};

TEST_F(UiLayerControls, ShowHideEnableDisableInListOrder) {
  using ::testing::ElementsAre;
  using ::testing::Pair;
  dialog_.show();
  ChangeRecorder recorder;
  recorder.Watch(&dialog_, {4003, 4009, 4110});

  HideControls(&dialog_, {4110, 4003, 4009});
  EXPECT_THAT(recorder.changes, ElementsAre(Pair(4110, QEvent::Hide), Pair(4003, QEvent::Hide),
                                            Pair(4009, QEvent::Hide)));
  EXPECT_TRUE(Control<QWidget>(&dialog_, 4003)->isHidden());

  recorder.changes.clear();
  ShowControls(&dialog_, {4009, 4110, 4003});
  EXPECT_THAT(recorder.changes, ElementsAre(Pair(4009, QEvent::Show), Pair(4110, QEvent::Show),
                                            Pair(4003, QEvent::Show)));
  EXPECT_TRUE(Control<QWidget>(&dialog_, 4003)->isVisible());

  recorder.changes.clear();
  DisableControls(&dialog_, {4009, 4003});
  EnableControls(&dialog_, {4003});
  EXPECT_THAT(recorder.changes,
              ElementsAre(Pair(4009, QEvent::EnabledChange), Pair(4003, QEvent::EnabledChange),
                          Pair(4003, QEvent::EnabledChange)));
  EXPECT_FALSE(Control<QWidget>(&dialog_, 4009)->isEnabled());
  EXPECT_TRUE(Control<QWidget>(&dialog_, 4003)->isEnabled());
  EXPECT_TRUE(Control<QWidget>(&dialog_, 4110)->isEnabled());
}

TEST_F(UiLayerControls, ClientRectOnScreenOfAShownWindow) {
  dialog_.move(120, 80);
  dialog_.resize(300, 200);
  dialog_.show();
  QCoreApplication::processEvents();

  // The window is placed by its frame; the client area lies inside the border, as the
  // window rectangle and the client size give it: border = (window width - client width) / 2.
  const ScreenRect frame = WindowRectOnScreen(&dialog_);
  const ScreenRect client = ClientRectOnScreen(&dialog_);
  EXPECT_EQ(frame.left, 120);
  EXPECT_EQ(frame.top, 80);
  EXPECT_EQ(client.width(), 300);
  EXPECT_EQ(client.height(), 200);
  const int border = (frame.width() - client.width()) / 2;
  EXPECT_EQ(client.left, frame.left + border);
  EXPECT_EQ(client.right, frame.right - border);
  EXPECT_EQ(client.bottom, frame.bottom - border);
  EXPECT_EQ(client.top, client.bottom - client.height());

  // The edit (4009) sits at (10, 44), 180 x 24, in the template: its rectangle on the screen.
  const ScreenRect edit = WindowRectOnScreen(Control<QLineEdit>(&dialog_, 4009));
  EXPECT_EQ(edit,
            (ScreenRect{client.left + 10, client.top + 44, client.left + 190, client.top + 68}));
  EXPECT_EQ(edit.ToQRect(), QRect(client.left + 10, client.top + 44, 180, 24));
}

}  // namespace
}  // namespace tvm::ui
