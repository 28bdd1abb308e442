// Lists sized by their texts: columns as wide as header and texts, a capped column elided in
// the middle with the whole text as tooltip, a hidden column kept at 0, the list's minimum
// width that of its columns; list boxes and number fields by their contents.
#include "ui/text_fit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

namespace tvm::ui {
namespace {

TEST(TextFit, ColumnsFitTheirTextsAndACappedOneElidesWithTheWholeTextAsTooltip) {
  QTreeWidget list;
  list.setColumnCount(4);
  list.setHeaderLabels({"id", QStringLiteral("Назначение (событие)"), "x", ""});
  const QString longText = QStringLiteral("СРАБОТАЛА ТРЕВОГА ОТ ПОЖАРНОГО ДАТЧИКА(ПОЖАР) ") +
                           QString(60, QLatin1Char('w'));
  list.addTopLevelItem(new QTreeWidgetItem({"1", QStringLiteral("Контроль связи"), "ab", "m"}));
  list.addTopLevelItem(new QTreeWidgetItem({"15", longText, "a", "m"}));
  FitColumns(&list, {{}, {{}, 30}, {QStringLiteral("wwwwwwwwww")}, {{}, 0, true}});
  const QFontMetrics fm = list.fontMetrics();
  QHeaderView* header = list.header();
  // Uncapped: its header and its widest text whole.
  EXPECT_GE(list.columnWidth(0), fm.horizontalAdvance("15"));
  EXPECT_GE(list.columnWidth(0), header->sectionSizeHint(0));
  // Capped: the header whole, the long text cut and told in full by its tooltip, the short
  // one without a tooltip.
  EXPECT_GE(list.columnWidth(1), header->sectionSizeHint(1));
  EXPECT_LT(list.columnWidth(1), fm.horizontalAdvance(longText));
  EXPECT_EQ(list.topLevelItem(1)->toolTip(1), longText);
  EXPECT_EQ(list.topLevelItem(0)->toolTip(1), QString());
  EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
  // A sample reserves its width before the texts are there.
  EXPECT_GE(list.columnWidth(2), fm.horizontalAdvance("wwwwwwwwww"));
  // Hidden: no width, and the last shown column does not stretch into it.
  EXPECT_EQ(list.columnWidth(3), 0);
  EXPECT_FALSE(header->stretchLastSection());
  const int columns = list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2);
  EXPECT_GE(list.minimumWidth(), columns + 2 * list.frameWidth());
  // Shown at that width, the list needs no horizontal scroll bar.
  list.resize(list.minimumWidth(), 200);
  list.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
}

TEST(TextFit, TableColumnsFitAndTheLastStretches) {
  QTableWidget table(2, 3);
  table.setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Тип группы"),
                                   QStringLiteral("Название группы")});
  table.setItem(0, 2, new QTableWidgetItem(QString(20, QChar(0x0410))));
  table.setItem(1, 0, new QTableWidgetItem("255"));
  FitColumns(&table, {});
  const QFontMetrics fm = table.fontMetrics();
  EXPECT_GE(table.columnWidth(2), fm.horizontalAdvance(QString(20, QChar(0x0410))));
  EXPECT_GE(table.columnWidth(1), table.horizontalHeader()->sectionSizeHint(1));
  EXPECT_TRUE(table.horizontalHeader()->stretchLastSection());
  EXPECT_EQ(table.item(0, 2)->toolTip(), QString());
}

TEST(TextFit, ListBoxesAndNumberFieldsByTheirContents) {
  QListWidget box;
  const QString widest = QStringLiteral("СРАБОТАЛА ТРЕВОГА ОТ ПОЖАРНОГО ДАТЧИКА(ПОЖАР)");
  box.addItems({QStringLiteral("ВЗЛОМ ДВЕРИ"), widest});
  FitListBox(&box);
  EXPECT_GE(box.minimumWidth(), box.fontMetrics().horizontalAdvance(widest));
  EXPECT_EQ(box.item(1)->toolTip(), QString());
  FitListBox(&box, 10);  // capped: the wide item tells its text by tooltip
  EXPECT_LT(box.minimumWidth(), box.fontMetrics().horizontalAdvance(widest));
  EXPECT_EQ(box.item(1)->toolTip(), widest);

  QLineEdit edit;
  FitEditToDigits(&edit, 5);
  const int five = edit.width();
  EXPECT_EQ(edit.minimumWidth(), edit.maximumWidth());
  EXPECT_GT(five, edit.fontMetrics().horizontalAdvance("00000"));
  FitEditToDigits(&edit, 14);
  EXPECT_GT(edit.width(), five);
  QLineEdit purpose(widest);
  FitEditToText(&purpose);
  EXPECT_GT(purpose.minimumWidth(), purpose.fontMetrics().horizontalAdvance(widest));
}

}  // namespace
}  // namespace tvm::ui
