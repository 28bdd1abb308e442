// The GSM dialogs over their models, against the demo bus in virtual time: what the task list
// shows as its chain runs, the nested task editor, phone and text choice and text editor through
// a scripted host, the white list, the call test window with its status polling, the HEX
// buttons and a module that stops answering.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "config/hex_file.h"
#include "engine/engine.h"
#include "gsm/device_text.h"
#include "gsm/gsm_module.h"
#include "gsm/view/call_test_dialog.h"
#include "gsm/view/task_list_dialog.h"
#include "gsm/view/text_edit_dialog.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"
#include "testing/view/gui_test_support.h"
#include "testing/view/fit_check.h"
#include "testing/view/font_size.h"
#include <QAbstractSpinBox>
#include <QApplication>

namespace tvm::gsm {
namespace {

using sim::Space;
using Bytes = std::vector<uint8_t>;
// The module under test answers at this bus address. The same number goes to the dialog as its
// address, selects the device in the bus and is the value the session's modem status watch must
// hold.
constexpr uint8_t kGsm = 12;

// T has to be the real widget class of the control, or QWidget where a test needs no more than its
// enabled or visible state.
template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}
QString Text(std::string_view text) { return ui::Utf8(text); }
bool Enabled(const QWidget* dialog, int id) { return C<QWidget>(dialog, id)->isEnabled(); }
// click() runs the button's slots before it returns, so a modal dialog opened by it lives and ends
// inside this call. On a disabled button Qt's click() does nothing, which lets tests "press"
// buttons that must not react.
void Click(const QWidget* dialog, int id) { C<QPushButton>(dialog, id)->click(); }
// The row must exist: topLevelItem() gives null beyond the last row, and the text is read without
// a check.
QString Cell(const QWidget* dialog, int list, int row, int column) {
  return C<QTreeWidget>(dialog, list)->topLevelItem(row)->text(column);
}
// Selecting from code works on a disabled list too, where a user's click would not. The old
// selection is cleared first so that exactly this row is selected.
void SelectRow(const QWidget* dialog, int list, int row) {
  auto* tree = C<QTreeWidget>(dialog, list);
  tree->clearSelection();
  tree->topLevelItem(row)->setSelected(true);
}
// Sends each character as a key press with key code 0 and the character as its text, so a key
// filter has nothing but the text to judge. sendEvent() delivers at once, through the event
// filters of the edit; no event loop is needed.
void Type(QWidget* edit, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &press);
  }
}

// A HEX file of the module's memory as the save writes it: the ranges it saves, then the end.
std::filesystem::path WriteHexFile(const std::string& name, const std::vector<uint8_t>& memory) {
  auto image = std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  // Bytes that `memory` does not reach stay 0xFF, as in erased memory. std::copy checks no bounds,
  // so `memory` must not be longer than kImageBufferSize.
  image->fill(0xFF);
  std::copy(memory.begin(), memory.end(), image->begin());
  std::string text;
  // What lies between these ranges gets no record: the bytes from 2880 up to 3670, for example, do
  // not appear in the file whatever `memory` holds there.
  for (auto [start, end] : {std::pair{0, 2880}, {3670, 3958}, {5467, 5483}, {5593, 5733}})
    WriteHexRecords(text, *image, start, end);
  // The end record of Intel HEX: no data, address 0, type 01. Its checksum FF brings the sum of
  // the bytes to 0x100, whose low byte is 0.
  text += ":00000001FF\r\n";
  // The process id keeps test processes that run side by side from using one file. Removing the
  // file is left to the caller.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()) + ".hex");
  // Binary mode keeps the CR LF line ends as they are. The unnamed stream is closed at the end of
  // this statement, so the file is written out before its path is returned.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// Each test gets a fresh engine over a simulated bus filled from the demo scene, with the first
// readings already done, so the jobs seen later come from the dialogs. Tests open a dialog, move
// virtual time with Run() or RunUntil(), and then compare what the window shows with what the
// simulated module holds.
class GsmDialogs : public ::testing::Test {
 protected:
  // EXPECT is used here because a failing ASSERT returns from its function, which a constructor
  // does not allow. The bus has to be populated before the session opens, and the module can be
  // looked up only once the scene has put it there.
  GsmDialogs() {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene);
    sim::PopulateBus(*scene.scene, rig.bus);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
    module = rig.bus.Find(kGsm);
  }
  // The dialog is shown, not executed, so control comes back to the test, which then drives the
  // bus itself. It has no owner window; the returned pointer owns it, and it must go before the
  // fixture's models it refers to.
  std::unique_ptr<TaskListDialog> Open() {
    auto dialog = std::make_unique<TaskListDialog>(ui, gsm, images, kGsm, nullptr);
    dialog->show();
    return dialog;
  }
  // Runs until the job queue is empty, so a chain of reads that queues its next step has run to
  // its end. A failed ASSERT in here ends this helper but not the test that called it.
  void Run() { ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000)); }
  // Reads the simulated device directly, past the engine and the models. An expectation on it
  // therefore proves that a write reached the module, not merely that the program remembers it.
  Bytes Ext(int first, int n) const { return module->Read(Space::kExt, first, n); }
  Bytes Param(int first, int n) const { return module->Read(Space::kParam, first, n); }
  // Runs until the task list's chain has read the GsmImage but not yet the labels.
  void RunToTheImageRead(QWidget* d) {
    // A filled SMS centre field is the sign that the image has arrived, so this works only for a
    // module whose centre number is not empty. The check after it makes sure the run did not go on
    // past the moment wanted.
    ASSERT_TRUE(rig.RunUntil(
        [&] { return !C<QLineEdit>(d, task_list_ui::kSmsCenterEdit)->text().isEmpty(); }, 60000));
    ASSERT_FALSE(gsm.tasks().loaded());
  }

  // The order of these members matters: the models are built on rig.engine and the context on the
  // host, so each must be declared after what it refers to. Destruction then runs the other way
  // round.
  sim::SimRig rig;
  GsmModule gsm{rig.engine};
  MemoryImageFlow images{rig.engine, ImageDevice::kGsm};
  ui::ScriptedDialogHost host;
  ui::UiContext ui{host};
  // Belongs to the bus; the constructor fills it in after the scene is loaded.
  sim::SimDevice* module = nullptr;
};

TEST_F(GsmDialogs, TheTaskListFillsAsItsChainRuns) {
  auto d = Open();
  EXPECT_EQ(ui::DialogNumber(d.get()), 1008);
  // No virtual time has passed since the dialog opened, so none of its data has been read: the
  // list, its buttons and the HEX buttons all have to wait.
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kTaskList));
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kChange));
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kLoadMemory));
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kSaveMemory));
  auto* list = C<QTreeWidget>(d.get(), task_list_ui::kTaskList);
  EXPECT_EQ(list->headerItem()->text(1), "Назначение (событие)");
  EXPECT_EQ(list->headerItem()->text(3), "Текст первой SMS");
  Run();
  EXPECT_TRUE(Enabled(d.get(), task_list_ui::kTaskList));
  EXPECT_TRUE(Enabled(d.get(), task_list_ui::kDeleteAll));
  EXPECT_TRUE(Enabled(d.get(), task_list_ui::kLoadMemory));
  EXPECT_EQ(C<QLineEdit>(d.get(), task_list_ui::kSmsCenterEdit)->text(), "+79161234567");
  EXPECT_EQ(C<QLineEdit>(d.get(), task_list_ui::kIntervalEdit)->text(), "0");
  // A row stands for a task slot, used or not. Column 0 shows the index of a used slot and is
  // empty for an unused one such as row 9; column 2 is the label, "4" for row 3.
  ASSERT_EQ(list->topLevelItemCount(), 16);
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 0, 1), "Контроль связи");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 3, 3), "Вскрыт тампер");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 3, 2), "4");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 9, 0), "");
  // The columns are as wide as their texts (the purposes of tasks 1 and 2 both begin
  // "СРАБОТАЛА ТРЕВОГА ОТ"), every task is in sight, and no horizontal scroll bar is needed.
  QCoreApplication::processEvents();
  const QFontMetrics fm = list->fontMetrics();
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_LE(fm.horizontalAdvance(Cell(d.get(), task_list_ui::kTaskList, row, column)),
                list->columnWidth(column))
          << row << "," << column;
  EXPECT_TRUE(Cell(d.get(), task_list_ui::kTaskList, 2, 1).startsWith("СРАБОТАЛА ТРЕВОГА ОТ"));
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
  // Typing the Z90's address shows the warning icon; 300 in the interval becomes 255.
  C<QLineEdit>(d.get(), task_list_ui::kAddressEdit)->setText("5");
  // isVisibleTo() asks whether the icon would show with the dialog, whatever the state of the
  // window itself. The module's own address 12 does not count as taken.
  EXPECT_TRUE(C<QWidget>(d.get(), task_list_ui::kAddressTakenIcon)->isVisibleTo(d.get()));
  C<QLineEdit>(d.get(), task_list_ui::kAddressEdit)->setText("12");
  EXPECT_FALSE(C<QWidget>(d.get(), task_list_ui::kAddressTakenIcon)->isVisibleTo(d.get()));
  // setText() emits textChanged but not textEdited, so this also shows that the limit holds for
  // values that were not typed.
  C<QLineEdit>(d.get(), task_list_ui::kIntervalEdit)->setText("300");
  EXPECT_EQ(C<QLineEdit>(d.get(), task_list_ui::kIntervalEdit)->text(), "255");
  Click(d.get(), ui::kIdCancel);
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, EditingATaskThroughTheNestedDialogsAndOk) {
  auto d = Open();
  Run();
  Click(d.get(), task_list_ui::kChange);  // no row selected: nothing opens
  SelectRow(d.get(), task_list_ui::kTaskList, 1);
  // The handler has to be registered before the click that opens the dialog, since that click does
  // not return until the dialog is closed. Nested dialogs follow the same rule, one level further
  // in.
  host.InModal([&](QDialog& pairs) {
    EXPECT_EQ(ui::DialogNumber(&pairs), 1012);
    EXPECT_EQ(C<QLabel>(&pairs, pair_ui::kCaption)->text(), "Событие для SMS");
    EXPECT_EQ(C<QLineEdit>(&pairs, pair_ui::kLabelEdit)->text(), "2");
    ASSERT_EQ(C<QTreeWidget>(&pairs, pair_ui::kPairList)->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(&pairs, pair_ui::kPairList, 1, 0), "+79264445566");
    SelectRow(&pairs, pair_ui::kPairList, 0);
    Click(&pairs, pair_ui::kDelete);
    EXPECT_EQ(C<QTreeWidget>(&pairs, pair_ui::kPairList)->topLevelItemCount(), 1);
    C<QLineEdit>(&pairs, pair_ui::kLabelEdit)->setText("9");
    Click(&pairs, ui::kIdOk);
  });
  Click(d.get(), task_list_ui::kChange);
  // The new label is in the list as soon as dialog 1012 is accepted. The module gets it with the
  // OK of the task list below.
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 1, 2), "9");
  Click(d.get(), ui::kIdOk);
  Run();
  // Byte 0 is the task's index plus one and byte 2 the text slot of its first pair, here 0. With
  // pair 0 deleted the other pair has moved to the front, so bytes 3 to 9 and 11 to 17 are 0xFF.
  EXPECT_EQ(Ext(TaskAt(1), 18), (Bytes{2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Ext(LabelAt(1), 1), Bytes{9});
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, ANumberWithoutPlusIsRefusedInTheEditorWhichKeepsTheText) {
  auto d = Open();
  Run();
  host.InModal([&](QDialog& white) {
    EXPECT_EQ(ui::DialogNumber(&white), 1009);
    // The dialog reads its numbers after it has opened, so the bus must be run from inside the
    // handler, while the window is still up.
    Run();
    EXPECT_TRUE(C<QCheckBox>(&white, white_list_ui::kFilterCheck)->isChecked());
    EXPECT_EQ(C<QListWidget>(&white, white_list_ui::kNumberList)->count(), 2);
    host.InModal([&](QDialog& editor) {
      EXPECT_EQ(ui::DialogNumber(&editor), 1011);
      auto* edit = C<QPlainTextEdit>(&editor, text_edit_ui::kTextEdit);
      EXPECT_EQ(edit->toPlainText(), "+7");
      Type(edit, "abc-916");  // letters and '-' are swallowed
      EXPECT_EQ(edit->toPlainText(), "+7916");
      // Text set from code passes the key filter by. "7916" consists of allowed characters, so it
      // stays in the edit, and the missing '+' is found only when OK is pressed.
      edit->setPlainText("7916");
      Click(&editor, ui::kIdOk);
      EXPECT_TRUE(editor.isVisible());
      EXPECT_EQ(static_cast<TextEditDialog&>(editor).message(), Text(kBadPhoneNumber));
      EXPECT_EQ(edit->toPlainText(), "7916");
      // Seventeen characters, of which the first 13 remain and the closing "2333" goes.
      edit->setPlainText("+7916000111222333");
      EXPECT_EQ(edit->toPlainText(), "+791600011122");  // 13 at most
      Click(&editor, ui::kIdOk);
    });
    Click(&white, white_list_ui::kAdd);
    EXPECT_EQ(C<QListWidget>(&white, white_list_ui::kNumberList)->count(), 3);
    C<QListWidget>(&white, white_list_ui::kNumberList)->setCurrentRow(0);
    Click(&white, white_list_ui::kDelete);
    C<QCheckBox>(&white, white_list_ui::kFilterCheck)->click();
    Click(&white, ui::kIdOk);
  });
  // The OK of the white list writes on its own: the task list is never accepted in this test, yet
  // the module holds the new numbers.
  Click(d.get(), task_list_ui::kWhiteListButton);
  Run();
  // Three entries of 14 bytes. With row 0 deleted the second number has moved to entry 0: 12
  // characters and a zero. The added one follows at byte 14, its 13 characters and zero filling
  // the entry completely.
  const Bytes list = Ext(kWhiteList.start, 42);
  EXPECT_EQ(Bytes(list.begin(), list.begin() + 13),
            (Bytes{'+', '7', '9', '2', '6', '4', '4', '4', '5', '5', '6', '6', 0}));
  EXPECT_EQ(Bytes(list.begin() + 14, list.begin() + 28),
            (Bytes{'+', '7', '9', '1', '6', '0', '0', '0', '1', '1', '1', '2', '2', 0}));
  EXPECT_EQ(Ext(kWhiteListEnable.start, 1), Bytes{0});
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, AnSmsTextThatCannotBeCarriedIsRefusedAndAGoodOneWritten) {
  auto d = Open();
  Run();
  SelectRow(d.get(), task_list_ui::kTaskList, 5);  // an empty row: this is how a task is created
  host.InModal([&](QDialog& pairs) {
    ASSERT_EQ(C<QTreeWidget>(&pairs, pair_ui::kPairList)->topLevelItemCount(), 0);
    host.InModal([&](QDialog& picker) {
      EXPECT_EQ(ui::DialogNumber(&picker), 1010);
      Run();
      EXPECT_EQ(C<QListWidget>(&picker, picker_ui::kTextList)->count(), 4);
      host.InModal([&](QDialog& editor) {
        auto* edit = C<QPlainTextEdit>(&editor, text_edit_ui::kTextEdit);
        edit->setPlainText("Ёлка\nгорит");
        Click(&editor, ui::kIdOk);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(static_cast<TextEditDialog&>(editor).message(),
                  "Символ «Ё» нельзя передать в SMS вместе с русскими буквами");
        edit->setPlainText("Елка\nгорит");
        Click(&editor, ui::kIdOk);
      });
      Click(&picker, picker_ui::kAddText);
      ASSERT_EQ(C<QListWidget>(&picker, picker_ui::kTextList)->count(), 5);
      // The new text was appended as row 4, after the four read from the module. Phone row 2 and
      // this text make the pair that OK hands back.
      C<QListWidget>(&picker, picker_ui::kPhoneList)->setCurrentRow(2);
      C<QListWidget>(&picker, picker_ui::kTextList)->setCurrentRow(4);
      Click(&picker, ui::kIdOk);
    });
    Click(&pairs, pair_ui::kAdd);
    ASSERT_EQ(C<QTreeWidget>(&pairs, pair_ui::kPairList)->topLevelItemCount(), 1);
    EXPECT_EQ(Cell(&pairs, pair_ui::kPairList, 0, 0), "+74957778899");
    EXPECT_EQ(Cell(&pairs, pair_ui::kPairList, 0, 1), "Елка\r\nгорит");
    Click(&pairs, ui::kIdOk);
  });
  Click(d.get(), task_list_ui::kChange);
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 5, 0), "5");
  Run();
  // The text went to the first free slot at once: CR LF kept, two-byte form.
  EXPECT_EQ(Ext(TextAt(4), 16), (Bytes{0, 8, 0x04, 0x15, 0x04, 0x3B, 0x04, 0x3A, 0x04, 0x30, 0,
                                       0x0D, 0, 0x0A, 0x04, 0x33}));
  Click(d.get(), ui::kIdOk);
  Run();
  // The 4 in byte 2 is the text slot filled above, and 6 is task index 5 plus one. This record is
  // checked after the task list's OK, while the text was already in the module before it.
  EXPECT_EQ(Ext(TaskAt(5), 4), (Bytes{6, 0, 4, 0xFF}));
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, TheCallTestWindowFollowsTheModemAndClosesWithTheTaskList) {
  auto d = Open();
  Run();
  Click(d.get(), task_list_ui::kTestButton);
  ASSERT_EQ(host.modeless().size(), 1u);
  // A QPointer turns null when its widget is destroyed, so the test can still ask about the window
  // after the task list has closed it.
  QPointer<QWidget> test = host.modeless()[0];
  ASSERT_TRUE(test);
  EXPECT_EQ(ui::DialogNumber(test), 1018);
  auto* edit = C<QLineEdit>(test, call_test_ui::kNumberEdit);
  EXPECT_EQ(edit->text(), "+7");
  // The 'x' and the space are swallowed, and the ten digits left join "+7" to make 12 characters.
  // One place remains, so of "45" below the 4 is taken and the 5 is not.
  Type(edit, "9x03 1112233");
  EXPECT_EQ(edit->text(), "+79031112233");
  Type(edit, "45");
  EXPECT_EQ(edit->text(), "+790311122334");  // the fourteenth character is refused
  edit->setText("+79031112233");
  // The modem line is empty until the first status has been read, so the test waits for some text
  // before it checks which.
  EXPECT_TRUE(rig.RunUntil(
      [&] { return !C<QLabel>(test, call_test_ui::kModemText)->text().isEmpty(); }, 10000));
  EXPECT_EQ(C<QLabel>(test, call_test_ui::kModemText)->text(), "МОДЕМ СВОБОДЕН");
  EXPECT_TRUE(Enabled(test, call_test_ui::kDial));
  Click(test, call_test_ui::kDial);
  EXPECT_FALSE(Enabled(test, call_test_ui::kDial));
  EXPECT_TRUE(rig.RunUntil(
      [&] {
        return C<QLabel>(test, call_test_ui::kModemText)->text() ==
               "УСТАНОВЛЕНО ГОЛОСОВОЕ СОЕДИНЕНИЕ";
      },
      20000));
  EXPECT_FALSE(Enabled(test, call_test_ui::kDial));
  // Dialling becomes possible again when the call has ended. The result line then still tells how
  // the call went, while the modem line is back to idle.
  EXPECT_TRUE(rig.RunUntil([&] { return Enabled(test, call_test_ui::kDial); }, 20000));
  EXPECT_EQ(C<QLabel>(test, call_test_ui::kResultText)->text(), "УСПЕШНОЕ ВЫПОЛНЕНИЕ ДОЗВОНА");
  EXPECT_EQ(C<QLabel>(test, call_test_ui::kModemText)->text(), "МОДЕМ СВОБОДЕН");
  // The status boxes take no clicks of the user.
  EXPECT_TRUE(
      C<QWidget>(test, kStatusFlags[0].control)->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(rig.session.modemStatusWatch, kGsm);
  Click(d.get(), ui::kIdCancel);
  // A deleteLater() takes effect in the event loop, which is not running here, so the pending
  // deletions are carried out by hand. The check below accepts either a destroyed window or a
  // hidden one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(test.isNull() || !test->isVisible());
  // Zero means that no module is watched: closing the task list has also ended the status polling
  // of the test window.
  EXPECT_EQ(rig.session.modemStatusWatch, 0);
}

TEST_F(GsmDialogs, HexButtonsLoadAFileOnlyForAGsmModuleAndDeleteAllAsks) {
  auto d = Open();
  Run();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("gsm_dialogs_" + std::to_string(getpid()) + ".hex");
  // A Z90 file: its type byte is 4.
  {
    // One data byte, 04, at address 0x00FE. The checksum is FD because 01 + FE + 04 is 0x103, and
    // FD brings it to 0x200. The inner block closes the stream, so the file is complete before the
    // dialog opens it.
    std::ofstream out(file);
    out << ":0100FE0004FD\r\n:00000001FF\r\n";
  }
  host.AnswerYes().ChooseFile(QString::fromStdString(file.string()));
  Click(d.get(), task_list_ui::kLoadMemory);
  ASSERT_FALSE(host.boxes().empty());
  EXPECT_EQ(host.boxes().back().text, "НЕХ файл не для GSM модуля");
  // The file is refused before any job is queued, so nothing of it can reach the module.
  EXPECT_TRUE(rig.session.jobs.Empty());
  std::filesystem::remove(file);

  host.AnswerNo();
  Click(d.get(), task_list_ui::kDeleteAll);
  EXPECT_EQ(host.boxes().back().text, Text(kDeleteAllQuestion));
  EXPECT_EQ(host.boxes().back().caption, "Внимание");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 0, 0), "0");
  host.AnswerYes();
  Click(d.get(), task_list_ui::kDeleteAll);
  // After a yes the list is empty at once, before the bus has run. The erased text slot below
  // shows that the module follows without an OK, as the dialog is cancelled afterwards.
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 0, 0), "");
  Run();
  EXPECT_EQ(Ext(TextAt(0), 2), (Bytes{0xFF, 0xFF}));
  Click(d.get(), ui::kIdCancel);
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, SaveMemoryThenLoadItIntoAnErasedModuleRefillsTheList) {
  auto d = Open();
  Run();
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("gsm_dialogs_save_" + std::to_string(getpid()) + ".hex");
  std::filesystem::remove(file);
  host.ChooseFile(QString::fromStdString(file.string()));
  Click(d.get(), task_list_ui::kSaveMemory);
  EXPECT_FALSE(Enabled(d.get(), ui::kIdOk));  // OK and Cancel wait for the save
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        // RunUntil moves virtual time, while the dialog polls the flow from a Qt timer, so the
        // test polls it here itself.
        images.Poll();
        return !images.saving();
      },
      60000));
  EXPECT_EQ(images.saveOutcome(), SaveOutcome::kSaved);
  // The buttons come back when the dialog's own timer has noticed the end of the save, and that
  // needs Qt events to be processed.
  ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Enabled(d.get(), ui::kIdOk); }));
  const Bytes tasks = Ext(kGsmTasks.start, kGsmTasks.size);
  const Bytes texts = Ext(kSmsTexts.start, kSmsTexts.size);

  // Erase the tasks and texts in the module, then load the file back through the dialog.
  std::vector<uint8_t> erased(kSmsTexts.size, 0xFF);
  // Written straight into the device, so the program does not know of it and the list still shows
  // the old tasks. The buffer is sized for the texts and serves the tasks as well, so the task
  // area must not be the larger one.
  module->Write(Space::kExt, kSmsTexts.start, erased.data(), kSmsTexts.size);
  module->Write(Space::kExt, kGsmTasks.start, erased.data(), kGsmTasks.size);
  host.AnswerYes().ChooseFile(QString::fromStdString(file.string()));
  Click(d.get(), task_list_ui::kLoadMemory);
  // The list is rebuilt from the file; its texts follow.
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kTaskList));
  Run();
  EXPECT_TRUE(Enabled(d.get(), task_list_ui::kTaskList));
  // Read back after the writes.
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 3, 3), "Вскрыт тампер");
  EXPECT_EQ(Ext(kGsmTasks.start, kGsmTasks.size), tasks);
  EXPECT_EQ(Ext(kSmsTexts.start, kSmsTexts.size), texts);
  std::filesystem::remove(file);
  Click(d.get(), ui::kIdCancel);
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, AModuleThatStopsAnsweringInTheChainIsNamedAndNothingIsWritten) {
  // Set before the dialog opens, so that the module falls silent during the chain of reads.
  rig.bus.SetSilentAfter(kGsm, 1);
  auto d = Open();
  auto* silent = d->findChild<QLabel*>("textSilent");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[kGsm].presence == 0; }, 60000));
  // The dialog's timer notices it.
  ASSERT_TRUE(ui::ProcessEventsUntil([&] { return silent->isVisibleTo(d.get()); }));
  EXPECT_EQ(silent->text(), "GSM модуль не отвечает");
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kTaskList));
  EXPECT_TRUE(Enabled(d.get(), ui::kIdCancel));
  // OK still works with a silent module: it closes the window and sets lastResult(), with
  // `written` false. Callers therefore have to look at that flag and not just at whether a result
  // is there.
  Click(d.get(), ui::kIdOk);
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(d->lastResult().has_value());
  EXPECT_FALSE(d->lastResult()->written);
  // An OK that wrote nothing says so and is not an accepted dialog.
  EXPECT_EQ(d->result(), 0);
  ASSERT_FALSE(host.boxes().empty());
  EXPECT_EQ(host.boxes().back().text, "GSM модуль не отвечает: задачи не записаны");
}

TEST_F(GsmDialogs, AHexLoadStartedWhileTheFirstTextsAreReadShowsTheTextsOfTheFile) {
  // The file: the module's memory with new texts in the four slots the tasks use.
  Bytes memory = module->Read(Space::kParam, 0, 256);
  // The first 256 bytes come from the parameter space and the rest from kExt, starting at 256. An
  // index into `memory` is thus the device address, which is why TextAt(t) can be used as an
  // offset into it below.
  const Bytes ext = Ext(256, kWhiteList.end() - 256);
  memory.insert(memory.end(), ext.begin(), ext.end());
  const char* const texts[] = {"Новая тревога", "New fire text", "Новый тампер", "Связь есть"};
  for (int t = 0; t < 4; ++t) {
    const SmsTextRecord record = EncodeSmsText(DeviceFromUtf8(texts[t]).bytes);
    std::copy(record.begin(), record.end(), memory.begin() + TextAt(t));
  }
  const std::filesystem::path file = WriteHexFile("gsm_dialogs_texts", memory);

  auto d = Open();
  // The walk has shown task 0 and reads the text of task 1 (slot 0) when the load starts.
  ASSERT_TRUE(
      rig.RunUntil([&] { return !Cell(d.get(), task_list_ui::kTaskList, 0, 3).isEmpty(); }, 60000));
  // The load button is already enabled while the list is not, so a load can start in the middle of
  // the walk. A text read before the load must not end up in a row after it.
  ASSERT_FALSE(Enabled(d.get(), task_list_ui::kTaskList));
  ASSERT_TRUE(Enabled(d.get(), task_list_ui::kLoadMemory));
  host.AnswerYes().ChooseFile(QString::fromStdString(file.string()));
  Click(d.get(), task_list_ui::kLoadMemory);
  Run();
  ASSERT_TRUE(Enabled(d.get(), task_list_ui::kTaskList));
  EXPECT_EQ(Ext(TextAt(0), 4 * kTextRecordSize),
            Bytes(memory.begin() + TextAt(0), memory.begin() + TextAt(4)));
  // Tasks 0..3 use slots 3, 0, 1 and 2: every row shows what the module now holds.
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 0, 3), "Связь есть");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 1, 3), "Новая тревога");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 2, 3), "New fire text");
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 3, 3), "Новый тампер");
  std::filesystem::remove(file);
  Click(d.get(), ui::kIdCancel);
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, NothingInTheTaskListIsEditableBeforeItsDataIsRead) {
  auto d = Open();
  const int fields[] = {task_list_ui::kSmsCenterEdit, task_list_ui::kIntervalEdit,
                        task_list_ui::kAddress};
  const int buttons[] = {task_list_ui::kChange, task_list_ui::kDelete, task_list_ui::kDeleteAll};
  // Before the image: the fields would be overwritten by it; the list is not there.
  for (int id : fields) EXPECT_FALSE(Enabled(d.get(), id)) << id;
  EXPECT_FALSE(Enabled(d.get(), task_list_ui::kTaskList));
  for (int id : buttons) EXPECT_FALSE(Enabled(d.get(), id)) << id;
  RunToTheImageRead(d.get());
  // The image is read, the tasks are not: OK could not write what the fields hold.
  for (int id : fields) EXPECT_FALSE(Enabled(d.get(), id)) << id;
  for (int id : buttons) EXPECT_FALSE(Enabled(d.get(), id)) << id;
  // The row can be selected although the list is disabled. With a task selected, the disabled
  // state of the buttons is what keeps the clicks below from changing it.
  SelectRow(d.get(), task_list_ui::kTaskList, 0);
  for (int id : buttons) Click(d.get(), id);
  // The list is built; its first texts are still on their way.
  ASSERT_TRUE(rig.RunUntil([&] { return gsm.tasks().loaded(); }, 60000));
  ASSERT_FALSE(Enabled(d.get(), task_list_ui::kChange));
  for (int id : fields) EXPECT_TRUE(Enabled(d.get(), id)) << id;
  for (int id : buttons) Click(d.get(), id);
  Run();
  EXPECT_TRUE(Enabled(d.get(), task_list_ui::kChange));
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 0, 0), "0");  // "Удалить" did not reach task 0
  EXPECT_EQ(Cell(d.get(), task_list_ui::kTaskList, 0, 3), "Связь в норме");
  EXPECT_TRUE(host.boxes().empty());  // nor did "Удалить все задачи"
  Click(d.get(), ui::kIdOk);
  Run();
  // The record of task 0 is intact after OK, text slot 3 included, so none of the early clicks
  // left a change behind to be written.
  EXPECT_EQ(Ext(TaskAt(0), 4), (Bytes{1, 0, 3, 0xFF}));
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(GsmDialogs, TheWhiteListWaitsForItsReadAndOkThenWritesTheSwitch) {
  auto d = Open();
  Run();
  host.InModal([&](QDialog& white) {
    const int controls[] = {white_list_ui::kFilterCheck, white_list_ui::kNumberList,
                            white_list_ui::kAdd, white_list_ui::kChange, white_list_ui::kDelete};
    const int buttons[] = {white_list_ui::kAdd, white_list_ui::kChange, white_list_ui::kDelete};
    for (int id : controls) EXPECT_FALSE(Enabled(&white, id)) << id;
    for (int id : buttons) Click(&white, id);  // nothing opens, nothing changes
    Run();
    for (int id : controls) EXPECT_TRUE(Enabled(&white, id)) << id;
    EXPECT_EQ(C<QListWidget>(&white, white_list_ui::kNumberList)->count(), 2);
    C<QCheckBox>(&white, white_list_ui::kFilterCheck)->click();
    Click(&white, ui::kIdOk);
  });
  Click(d.get(), task_list_ui::kWhiteListButton);
  Run();
  // The switch is read through the parameter space here; the test that edits the numbers reads the
  // same address through kExt.
  EXPECT_EQ(Param(kWhiteListEnable.start, 1), Bytes{0});
  EXPECT_TRUE(host.unexpected().empty());
}

// Key by key, as the window system delivers them: the interval of the task list (a value above 255 is
// replaced by 255) and a white list number edited in its middle, where one place is left.
TEST_F(GsmDialogs, DigitsTypedKeyByKeyAreWrittenAsTheFieldsKeepThem) {
  struct Case {
    QString typed;
    QString interval;
    uint8_t stored;
    std::string number;
  };
  // The interval is limited after every key: "12345" goes 1, 12, 123, then 1234 becomes 255, and
  // 2555 becomes 255 again. Cutting the typed number to a byte would store 57 instead, and 17 and
  // 160 for the next two. In the number, the first digit takes the last place and the others are
  // dropped.
  const Case cases[] = {{"12345", "255", 255, "+719031112233"},
                        {"10001", "255", 255, "+719031112233"},
                        {"36000", "255", 255, "+739031112233"},
                        {"1", "1", 1, "+719031112233"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const uint8_t entry[kNumberFieldSize] = {'+', '7', '9', '0', '3', '1', '1', '1', '2', '2',
                                             '3', '3'};  // one place left
    // Each round has to restore the entry, since the round before left 13 characters in it. The
    // array elements without a value are zero and end the number.
    module->Write(Space::kExt, WhiteListAt(0), entry, kNumberFieldSize);
    auto d = Open();
    Run();
    auto* interval = C<QLineEdit>(d.get(), task_list_ui::kIntervalEdit);
    interval->selectAll();
    QTest::keyClicks(interval, c.typed);
    EXPECT_EQ(interval->text(), c.interval);
    host.InModal([&](QDialog& white) {
      Run();
      C<QListWidget>(&white, white_list_ui::kNumberList)->setCurrentRow(0);
      host.InModal([&](QDialog& editor) {
        auto* edit = C<QPlainTextEdit>(&editor, text_edit_ui::kTextEdit);
        // Home and two steps right put the caret behind "+7", at position 2. This also needs the
        // key filter to let the moving keys through.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->toPlainText().toStdString(), c.number);
        EXPECT_EQ(edit->textCursor().position(), 3);  // after the one digit it took
        Click(&editor, ui::kIdOk);
      });
      Click(&white, white_list_ui::kChange);
      Click(&white, ui::kIdOk);
    });
    Click(d.get(), task_list_ui::kWhiteListButton);
    // Both dialogs are accepted before the bus runs, so the single Run() below carries out the
    // writes of the white list and of the task list.
    Click(d.get(), ui::kIdOk);
    Run();
    EXPECT_EQ(Param(kStatusCheckInterval.start, 1), Bytes{c.stored});
    Bytes number(c.number.begin(), c.number.end());
    number.push_back(0);
    EXPECT_EQ(Ext(WhiteListAt(0), 14), number);
    EXPECT_TRUE(host.unexpected().empty());
  }
}

// The control that has the focus, by the name of its form; a spin box's own edit stands for
// the box.
QString FocusName() {
  QWidget* w = QApplication::focusWidget();
  // Without an active window there is no focus widget, and the name is empty.
  if (w == nullptr) return QString();
  // Inside a spin box the focus can be on its inner line edit, whose parent is the box. For a
  // widget without a parent the cast gets null and gives null, so `w` stays as it is.
  if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr) w = w->parentWidget();
  return w->objectName();
}

// Tab walks the fields, the list and the buttons in reading order; Enter is OK (the centre
// typed is written), Escape is "Отмена" (what was typed is not).
TEST_F(GsmDialogs, TheTaskListKeyboardFollowsReadingOrderEnterIsOkEscapeCancels) {
  const Bytes centre = Param(kSmsCenterNumber.start, kNumberFieldSize);
  auto d = Open();
  Run();
  d->activateWindow();
  // Qt reports a focus widget only in the active window, so the Tab keys below would have no
  // target before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  auto* edit = C<QLineEdit>(d.get(), task_list_ui::kSmsCenterEdit);
  edit->setFocus();
  QStringList order{FocusName()};
  // There are 13 stops, and a fourteenth name shows that Tab returns to the first. The limit of 20
  // presses only bounds the loop.
  for (int i = 0; i < 20 && order.size() < 14; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << FocusName();
  }
  EXPECT_EQ(order.join(' ').toStdString(),
            "editSmsCenter editInterval spinAddress listTasks buttonChange buttonDelete "
            "buttonDeleteAll buttonWhiteList buttonTest buttonLoadMemory buttonSaveMemory "
            "buttonOk buttonCancel editSmsCenter");
  // Escape after typing: nothing is written.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "+79160000000");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), 0);
  // Had Escape queued a write, it would be carried out here and show up in the comparison.
  Run();
  EXPECT_EQ(Param(kSmsCenterNumber.start, kNumberFieldSize), centre);

  // Enter in the centre's field: OK, which writes it.
  auto again = Open();
  Run();
  again->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(again.get()));
  auto* field = C<QLineEdit>(again.get(), task_list_ui::kSmsCenterEdit);
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "+79160000000");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(again->result(), 1);
  ASSERT_TRUE(again->lastResult().has_value());
  EXPECT_TRUE(again->lastResult()->written);
  Run();
  const std::string typed = "+79160000000";
  // One byte more than the text is compared, so the zero that ends the number has to be in the
  // module as well.
  EXPECT_EQ(Param(kSmsCenterNumber.start, static_cast<int>(typed.size()) + 1),
            Bytes(typed.c_str(), typed.c_str() + typed.size() + 1));
}

// At a small and a large font, with the demo module's tasks: every control whole, the window
// fixed at its layout's size.
TEST_F(GsmDialogs, TheTaskListIsLaidOutWholeAtTheUsersFont) {
  for (int pt : testing::kFitPointSizes) {
    SCOPED_TRACE(pt);
    // Declared before the dialog, so the dialog is built with this font already in force and is
    // destroyed before the font object.
    testing::AppFontAt font(pt);
    auto d = Open();
    Run();
    QCoreApplication::processEvents();
    for (const QString& problem : testing::DescribeFit(testing::CheckFit(*d)))
      ADD_FAILURE() << problem.toStdString();
    // Equal minimum and maximum sizes make the window fixed; the attempt to halve it below must
    // therefore leave the size unchanged.
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    const QSize size = d->size();
    d->resize(size / 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->size(), size);
    EXPECT_FALSE(C<QTreeWidget>(d.get(), task_list_ui::kTaskList)->horizontalScrollBar()->isVisible());
    d->reject();
  }
}

}  // namespace
}  // namespace tvm::gsm
