// The text and number editor's window: no title bar, a border of its own, the middle of the
// screen.
#include "gsm/view/text_edit_dialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>

namespace tvm::gsm {
namespace {

TEST(TextEditDialog, HasABorderAndOpensInTheMiddleOfTheScreen) {
  QWidget owner;
  owner.setGeometry(0, 0, 200, 150);
  owner.show();
  TextEditor model(TextEditor::Mode::kPhone, "+7");
  TextEditDialog editor(model, &owner);
  editor.show();
  const QRect screen = owner.screen()->availableGeometry();
  const QPoint centre = editor.frameGeometry().center();
  EXPECT_LE((centre - screen.center()).manhattanLength(), 1)
      << centre.x() << "," << centre.y() << " on " << screen.width() << "x" << screen.height();
  const QImage image = editor.grab().toImage();
  const QColor background = editor.palette().color(QPalette::Window);
  const int w = image.width();
  const int h = image.height();
  for (QPoint edge :
       {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
    EXPECT_NE(image.pixelColor(edge), background) << edge.x() << "," << edge.y();
}

}  // namespace
}  // namespace tvm::gsm
