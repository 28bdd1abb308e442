#include "ui/dialog_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/context.h"
#include "ui/controls.h"
#include "ui/file_name.h"
#include "testing/view/sample_dialog.h"
#include "testing/view/scripted_dialog_host.h"

namespace tvm::ui {
namespace {

using ::testing::IsEmpty;

void Click(QWidget* window, int id) { Control<QPushButton>(window, id)->click(); }
QString EditText(QWidget* window, int id) { return Control<QLineEdit>(window, id)->text(); }

class UiLayerDialogHost : public ::testing::Test {
 protected:
  ScriptedDialogHost host_;
  UiContext ui_{host_};
};

TEST_F(UiLayerDialogHost, AnswersAYesNoBoxInsideAModalDialog) {
  UiLayerSampleDialog dialog(ui_);
  host_
      .InModal([](QDialog& d) {
        Click(&d, kIdOk);  // "Нет": the dialog stays open
        EXPECT_TRUE(d.isVisible());
        Click(&d, kIdOk);  // "Да": the dialog closes with OK
      })
      .AnswerNo()
      .AnswerYes();

  EXPECT_EQ(host_.RunModal(dialog), kIdOk);
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_EQ(host_.boxes().size(), 2u);
  const ScriptedDialogHost::BoxRecord& box = host_.boxes()[0];
  EXPECT_EQ(box.text, QStringLiteral("Сохранить изменения?"));
  EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
  EXPECT_EQ(box.icon, BoxIcon::kQuestion);
  EXPECT_EQ(box.buttons, BoxButtons::kYesNo);
  EXPECT_EQ(box.answer, BoxAnswer::kNo);
  EXPECT_EQ(host_.boxes()[1].answer, BoxAnswer::kYes);
  EXPECT_THAT(host_.unexpected(), IsEmpty());
  EXPECT_EQ(host_.pending(), 0u);
}

TEST_F(UiLayerDialogHost, ActsInsideANestedModalDialog) {
  UiLayerSampleDialog dialog(ui_);
  host_
      .InModal([](QDialog& outer) {
        Click(&outer, 4154);  // opens the nested dialog, which the next entry handles
        EXPECT_EQ(EditText(&outer, 4009), QStringLiteral("из вложенного"));
        outer.done(kIdCancel);
      })
      .InModal([](QDialog& nested) {
        Control<QLineEdit>(&nested, 4009)->setText(QStringLiteral("из вложенного"));
        Click(&nested, kIdOk);
      })
      .AnswerYes();  // the nested dialog's question

  EXPECT_EQ(host_.RunModal(dialog), kIdCancel);
  EXPECT_EQ(host_.boxes().size(), 1u);
  EXPECT_THAT(host_.unexpected(), IsEmpty());
  EXPECT_EQ(host_.pending(), 0u);
}

TEST_F(UiLayerDialogHost, UnforeseenRequestsTakeTheSafeDefault) {
  // OK boxes need no script; they are recorded with the default caption.
  host_.ShowError(QStringLiteral("Ошибка выделения памяти"));
  ASSERT_EQ(host_.boxes().size(), 1u);
  EXPECT_EQ(host_.boxes()[0].caption, QString());
  EXPECT_EQ(host_.boxes()[0].icon, BoxIcon::kError);
  EXPECT_EQ(host_.boxes()[0].answer, BoxAnswer::kOk);
  EXPECT_THAT(host_.unexpected(), IsEmpty());

  // Nothing scripted: "Нет", cancelled, rejected, each noted.
  EXPECT_FALSE(host_.AskYesNo(QStringLiteral("Заменять?"), QString(), BoxIcon::kWarning));
  EXPECT_FALSE(AskFileName(ui_, kAskOpen));
  UiLayerSampleDialog dialog(ui_);
  EXPECT_EQ(host_.RunModal(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(host_.unexpected().size(), 3u);

  // An entry of another kind at the head is not consumed by the wrong request.
  host_.ChooseFile(QStringLiteral("/tmp/x.txt"));
  EXPECT_FALSE(host_.AskYesNo(QStringLiteral("Заменять?"), QString(), BoxIcon::kWarning));
  EXPECT_EQ(host_.pending(), 1u);
  EXPECT_TRUE(AskFileName(ui_, kAskOpen));

  // A modal action that forgets to close its dialog.
  host_.InModal([](QDialog&) {});
  EXPECT_EQ(host_.RunModal(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(host_.unexpected().size(), 5u);
}

TEST_F(UiLayerDialogHost, AskFileNameKeepsTheSharedName) {
  host_.ChooseFile(QStringLiteral("/tmp/пульт.hex")).CancelFile();

  ASSERT_TRUE(AskFileName(ui_, kAskSave | kAskHex));
  EXPECT_EQ(ui_.fileName.path, "/tmp/пульт.hex");
  // Cancelled: the name stays for the next dialog.
  EXPECT_FALSE(AskFileName(ui_, kAskOpen));
  EXPECT_EQ(ui_.fileName.path, "/tmp/пульт.hex");

  ASSERT_EQ(host_.fileRequests().size(), 2u);
  const FileRequest& save = host_.fileRequests()[0];
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.filter, QStringLiteral("Hex Files: (*.hex);;All Files: (*)"));
  EXPECT_EQ(save.initial, QString());
  EXPECT_EQ(save.defaultSuffix, QStringLiteral("txt"));
  const FileRequest& open = host_.fileRequests()[1];
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.filter, QStringLiteral("Key Files: (*.txt);;All Files: (*)"));
  EXPECT_EQ(open.initial, QStringLiteral("/tmp/пульт.hex"));
}

TEST_F(UiLayerDialogHost, DialogReportsAMissingFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString existing = dir.filePath(QStringLiteral("z90.hex"));
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  UiLayerSampleDialog dialog(ui_);
  host_.ChooseFile(dir.filePath(QStringLiteral("нет.hex"))).ChooseFile(existing);

  Click(&dialog, 4003);
  ASSERT_EQ(host_.boxes().size(), 1u);
  EXPECT_EQ(host_.boxes()[0].text, QStringLiteral("Нет файла"));
  EXPECT_EQ(host_.boxes()[0].icon, BoxIcon::kError);
  EXPECT_EQ(EditText(&dialog, 4009), QString());

  Click(&dialog, 4003);
  EXPECT_EQ(EditText(&dialog, 4009), existing);
  EXPECT_EQ(dialog.textChanges(), 1);
}

TEST_F(UiLayerDialogHost, ShowsModelessWindows) {
  auto viewer = std::make_unique<QWidget>();
  host_.ShowModeless(*viewer);
  EXPECT_TRUE(viewer->isVisible());
  ASSERT_EQ(host_.modeless().size(), 1u);
  EXPECT_EQ(host_.modeless()[0], viewer.get());
  viewer.reset();
  EXPECT_TRUE(host_.modeless()[0].isNull());
}

// The production box, answered by pressing its buttons from inside its own modal loop.
TEST(UiLayerQtDialogHost, MessageBoxHasRussianButtonsAndTheDefaultCaption) {
  QtDialogHost host;
  QApplication::setApplicationDisplayName(QStringLiteral("Tuvik Mirtan"));
  struct Seen {
    QString title;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  };
  // Presses the button with `text` once the box is up; gives up (closing it) after a bound.
  const auto press = [](const QString& text, Seen& seen) {
    auto* timer = new QTimer;
    auto attempts = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, attempts, &seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        if (++*attempts > 500) timer->deleteLater();
        return;
      }
      seen.title = box->windowTitle();
      seen.icon = box->icon();
      QAbstractButton* target = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        seen.buttons << button->text();
        if (button->text() == text) target = button;
      }
      if (target != nullptr) {
        target->click();
      } else {
        box->done(0);
      }
      timer->deleteLater();
    });
    timer->start(5);
  };

  Seen yes;
  press(QStringLiteral("Да"), yes);
  EXPECT_EQ(host.MessageBox(QStringLiteral("Такой файл уже имеется. Перезаписать ?"), QString(),
                            BoxIcon::kQuestion, BoxButtons::kYesNo),
            BoxAnswer::kYes);
  EXPECT_EQ(yes.title, QStringLiteral("Tuvik Mirtan"));
  EXPECT_EQ(yes.icon, QMessageBox::Question);
  EXPECT_THAT(yes.buttons,
              ::testing::UnorderedElementsAre(QStringLiteral("Да"), QStringLiteral("Нет")));

  Seen no;
  press(QStringLiteral("Нет"), no);
  EXPECT_EQ(host.MessageBox(QStringLiteral("Заменять?"), QStringLiteral("Внимание"),
                            BoxIcon::kWarning, BoxButtons::kYesNo),
            BoxAnswer::kNo);
  EXPECT_EQ(no.title, QStringLiteral("Внимание"));
  EXPECT_EQ(no.icon, QMessageBox::Warning);

  Seen ok;
  press(QStringLiteral("OK"), ok);
  EXPECT_EQ(
      host.MessageBox(QStringLiteral("Нет файла"), QString(), BoxIcon::kError, BoxButtons::kOk),
      BoxAnswer::kOk);
  EXPECT_EQ(ok.icon, QMessageBox::Critical);
  EXPECT_THAT(ok.buttons, ::testing::ElementsAre(QStringLiteral("OK")));
}

}  // namespace
}  // namespace tvm::ui
