// The fit check on small dialogs built here: at their layout's size nothing is reported; a
// control squeezed below its text, two controls on one spot, a control past the dialog's edge
// and a header section narrower than its title each are, by name.
#include "testing/view/fit_check.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tvm::testing {
namespace {

QString Joined(const std::vector<FitProblem>& problems) {
  return DescribeFit(problems).join(QStringLiteral("\n"));
}

// A dialog laid out by a layout: label, button, check box, radio button in a group box, a list
// with a header.
struct LaidOut {
  QDialog dialog;
  QLabel* label;
  QPushButton* button;
  QCheckBox* check;
  QRadioButton* radio;
  QGroupBox* box;
  QTreeWidget* tree;
  LaidOut() {
    auto* layout = new QVBoxLayout(&dialog);
    label = new QLabel(QStringLiteral("Адрес контроллера в сети"), &dialog);
    label->setObjectName(QStringLiteral("label"));
    button = new QPushButton(QStringLiteral("Поставить тампер на охрану"), &dialog);
    button->setObjectName(QStringLiteral("button"));
    check = new QCheckBox(QStringLiteral("Звуковое сопровождение"), &dialog);
    check->setObjectName(QStringLiteral("check"));
    box = new QGroupBox(QStringLiteral("Режим работы считывателя"), &dialog);
    box->setObjectName(QStringLiteral("box"));
    auto* inBox = new QVBoxLayout(box);
    radio = new QRadioButton(QStringLiteral("Только вход"), box);
    radio->setObjectName(QStringLiteral("radio"));
    inBox->addWidget(radio);
    tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Назначение шлейфа")});
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    for (QWidget* w : std::initializer_list<QWidget*>{label, button, check, box, tree})
      layout->addWidget(w);
    layout->setSizeConstraint(QLayout::SetFixedSize);
  }
  void Show() {
    dialog.show();
    dialog.layout()->activate();
  }
};

TEST(FitCheck, ALaidOutDialogPassesAtEveryFontSize) {
  for (int pt : {7, 9, 14, 20}) {
    LaidOut d;
    QFont font = d.dialog.font();
    font.setPointSize(pt);
    d.dialog.setFont(font);
    d.Show();
    EXPECT_TRUE(CheckFit(d.dialog).empty()) << pt << " pt:\n"
                                            << Joined(CheckFit(d.dialog)).toStdString();
  }
}

TEST(FitCheck, NamesEachControlThatShowsLessThanItsText) {
  LaidOut d;
  d.Show();
  delete d.dialog.layout();  // the controls stay where the layout put them
  // Each control a few pixels narrower than its text needs.
  for (QWidget* w : std::initializer_list<QWidget*>{d.label, d.button, d.check, d.box})
    w->resize(w->sizeHint().width() - 6, w->height());
  d.radio->resize(d.radio->sizeHint().width() - 6, d.radio->height());
  d.tree->header()->setSectionResizeMode(QHeaderView::Interactive);
  d.tree->header()->resizeSection(1, 40);
  const QString report = Joined(CheckFit(d.dialog));
  for (const char* name :
       {"label (QLabel)", "button (QPushButton)", "check (QCheckBox)", "radio (QRadioButton)",
        "box (QGroupBox)", "tree (QTreeWidget), столбец 1"})
    EXPECT_TRUE(report.contains(QString::fromUtf8(name) + QStringLiteral(": ")))
        << name << "\n"
        << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("столбец 0"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("«Назначение шлейфа»"))) << report.toStdString();
}

TEST(FitCheck, NamesOverlappingSiblingsAndControlsPastTheEdge) {
  QDialog dialog;
  dialog.resize(300, 200);
  auto* a = new QPushButton(QStringLiteral("OK"), &dialog);
  a->setObjectName(QStringLiteral("a"));
  a->setGeometry(10, 10, 80, 30);
  auto* b = new QPushButton(QStringLiteral("OK"), &dialog);
  b->setObjectName(QStringLiteral("b"));
  b->setGeometry(60, 20, 80, 30);
  auto* past = new QLabel(QStringLiteral("x"), &dialog);
  past->setObjectName(QStringLiteral("past"));
  past->setGeometry(280, 150, 60, 30);
  // A control lying on a group box (its sibling) is not an overlap; one across its edge is.
  auto* box = new QGroupBox(QStringLiteral("Группа"), &dialog);
  box->setObjectName(QStringLiteral("box"));
  box->setGeometry(10, 60, 200, 80);
  auto* inside = new QLabel(QStringLiteral("x"), &dialog);
  inside->setObjectName(QStringLiteral("inside"));
  inside->setGeometry(20, 90, 30, 20);
  auto* hidden = new QPushButton(QStringLiteral("OK"), &dialog);
  hidden->setGeometry(10, 10, 80, 30);
  hidden->hide();
  dialog.show();
  const std::vector<FitProblem> problems = CheckFit(dialog);
  const QString report = Joined(problems);
  EXPECT_TRUE(report.contains(QStringLiteral("a (QPushButton): накрывает b (QPushButton)")))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("past (QLabel): выходит за края окна")))
      << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("inside"))) << report.toStdString();
  EXPECT_EQ(problems.size(), 2u) << report.toStdString();
}

}  // namespace
}  // namespace tvm::testing
