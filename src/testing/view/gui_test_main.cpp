// The main of the window tests: a QApplication on the offscreen platform unless another one is
// asked for, so that the tests (and their discovery at build time) need no display.
#if __has_include(<gtest/gtest.h>)

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

#endif
