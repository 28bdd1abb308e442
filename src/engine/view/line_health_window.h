// "Состояние линии": a resizable window with a table of the devices found and what their frames
// met on the line (sent, answered, missing, damaged, repeated, times shown absent, lost reply
// bytes, reply times, the verdict), over the session or the last minute, a row for the whole
// line, and under it a plot of the last ten minutes for the selected row: the share of lost
// reply bytes per second as bars and the mean reply time per second as a line. It refreshes
// itself every second from the engine's line health.
#pragma once

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "engine/line_health.h"

class QComboBox;
class QLabel;
class QPaintEvent;
class QTableWidget;

namespace tvm {

class Engine;

// The window's number (the dialog tour names its picture by it) and its controls.
inline constexpr int kLineHealthDialog = 1022;
enum LineHealthControl : int {
  kLineHealthTable = 4200,
  kLineHealthSpan = 4201,  // "за сеанс" / "за последнюю минуту"
  kLineHealthPlot = 4202,
};

// The table's columns.
enum LineHealthColumn : int {
  kColAddress,
  kColType,
  kColFrames,
  kColGood,
  kColMissing,
  kColDamaged,
  kColRetries,
  kColAbsent,
  kColLoss,
  kColReplyMin,
  kColReplyMedian,
  kColReplyP95,
  kColReplyMax,
  kColVerdict,
  kLineHealthColumns
};

// The plot of the last ten minutes: seconds on the horizontal axis (now at the right edge),
// lost reply bytes in percent as red bars on the left scale, the mean reply time in ms as a
// blue line on the right scale.
class LineHealthPlot final : public QWidget {
 public:
  explicit LineHealthPlot(QWidget* parent = nullptr);
  void SetSeries(std::vector<HealthSecond> seconds, int64_t nowSecond, QString title);
  const std::vector<HealthSecond>& series() const { return seconds_; }
  QSize sizeHint() const override { return {640, 220}; }
  QSize minimumSizeHint() const override { return {320, 140}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<HealthSecond> seconds_;
  int64_t nowSecond_ = 0;
  QString title_;
};

class LineHealthWindow final : public QDialog {
 public:
  // A modeless window owned by `owner` (the main window) over `engine`'s figures.
  LineHealthWindow(Engine& engine, QWidget* owner);

  // Reads the figures again (the timer does it every second).
  void Refresh();
  // Selects the row of the device at `address` (0: the whole line) for the plot.
  void SelectRow(uint8_t address);
  // The devices of the rows, in order; the last row is the line.
  const std::vector<uint8_t>& rows() const { return rows_; }
  QTableWidget* table() const { return table_; }
  LineHealthPlot* plot() const { return plot_; }

  static constexpr int kRefreshMs = 1000;

 private:
  HealthSpan Span() const;
  uint8_t SelectedAddress() const;

  Engine& engine_;
  QComboBox* span_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* lineNote_ = nullptr;
  LineHealthPlot* plot_ = nullptr;
  QTimer timer_;
  std::vector<uint8_t> rows_;
};

}  // namespace tvm
