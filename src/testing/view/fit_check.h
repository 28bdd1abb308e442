// The fit check: given a shown dialog, says every control of it that the user cannot read
// whole. It looks at what the dialog shows now, at its font and size:
// - a label, push button, check box, radio button, group box title or header section that
//   shows less than its whole text (the text's advance in the control's font, with the style's
//   margins, against the room the control gives it);
// - two visible sibling controls whose rectangles overlap (a group box and a control lying
//   inside it are not an overlap);
// - a control lying partly outside its parent or outside the dialog.
// Controls inside composite widgets (a combo box's line edit, a list's viewport and scroll
// bars) are the widget's own business and are not looked at, except the headers of lists.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace tvm::testing {

struct FitProblem {
  QString control;  // object name and class, e.g. "buttonCom (QPushButton)"
  QString reason;   // what is wrong, with the text and the sizes
};

std::vector<FitProblem> CheckFit(const QWidget& dialog);

// The problems, one line each: "control: reason".
QStringList DescribeFit(const std::vector<FitProblem>& problems);

}  // namespace tvm::testing
