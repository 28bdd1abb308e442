// The application's font at a given point size for the length of a window test, and the
// sizes the layout tests try: a small desktop font and a large one.
#pragma once

#include <QApplication>
#include <QFont>

namespace tvm::testing {

inline constexpr int kFitPointSizes[] = {9, 14};

class AppFontAt {
 public:
  explicit AppFontAt(int pointSize) : saved_(QApplication::font()) {
    QFont font = saved_;
    font.setPointSize(pointSize);
    QApplication::setFont(font);
  }
  ~AppFontAt() { QApplication::setFont(saved_); }
  AppFontAt(const AppFontAt&) = delete;
  AppFontAt& operator=(const AppFontAt&) = delete;

 private:
  QFont saved_;
};

}  // namespace tvm::testing
