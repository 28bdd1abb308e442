/*
 * Shows the health of a communication line as a table with a row per device and a closing row for
 * the whole line, above a plot of loss and reply time per second. Refresh pulls everything from
 * the engine on a timer, on a change of period and on a change of selection, then hands the chosen
 * row's history to the plot. The plot keeps its own copy of that history and paints from it alone.
 * The two parts are tied by rows_, which maps table rows to device addresses; address 0 stands for
 * the whole line.
 */
#include "engine/view/line_health_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine.h"
#include "ui/controls.h"

namespace tvm {
namespace {

// A window of its own above its owner, resizable, with minimise and maximise boxes (as the
// event viewer).
constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                         Qt::WindowCloseButtonHint;

// The order must match the kCol... column numbers that FillRow writes to, since headers are
// assigned by position.
const char* const kHeaders[kLineHealthColumns] = {
    "Адрес",     "Тип",       "Кадров",  "Ответов",     "Без ответа", "Искажено", "Повторов",
    "Пропадало", "Потери, %", "Мин, мс", "Медиана, мс", "95 %, мс",   "Макс, мс", "Вывод"};

QString Number(double value) { return QString::fromStdString(HealthNumber(value)); }

// Creates the cell on first use and reuses it afterwards, so a refresh keeps the existing items.
// New cells can be selected but not edited; numbers are aligned right, while the type and verdict
// stay left.
void SetCell(QTableWidget* table, int row, int column, const QString& text) {
  QTableWidgetItem* item = table->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (column != kColType && column != kColVerdict)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column, item);
  }
  // An unchanged text is not set again, which spares the table a change notice and a repaint on
  // each timer tick.
  if (item->text() != text) item->setText(text);
}

// Writes one complete row, for a device or for the whole line; the row must already exist in the
// table.
void FillRow(QTableWidget* table, int row, const QString& address, const QString& type,
             const HealthCounts& c, const ReplyTimes& t) {
  SetCell(table, row, kColAddress, address);
  SetCell(table, row, kColType, type);
  SetCell(table, row, kColFrames, QString::number(c.frames));
  SetCell(table, row, kColGood, QString::number(c.good));
  SetCell(table, row, kColMissing, QString::number(c.missing));
  SetCell(table, row, kColDamaged, QString::number(c.damaged));
  SetCell(table, row, kColRetries, QString::number(c.retries));
  SetCell(table, row, kColAbsent, QString::number(c.absent));
  SetCell(table, row, kColLoss, Number(c.LossPercent()));
  // Without a timed reply there is no minimum or median, so the four time cells are left blank
  // instead of showing a misleading 0.
  const bool timed = t.count > 0;
  SetCell(table, row, kColReplyMin, timed ? Number(t.minMs) : QString());
  SetCell(table, row, kColReplyMedian, timed ? Number(t.medianMs) : QString());
  SetCell(table, row, kColReplyP95, timed ? Number(t.p95Ms) : QString());
  SetCell(table, row, kColReplyMax, timed ? Number(t.maxMs) : QString());
  SetCell(table, row, kColVerdict, QString::fromStdString(HealthVerdict(c)));
}

// A scale's top: 1, 2 or 5 times a power of ten, at least `least`.
double NiceTop(double value, double least) {
  // Raising the value to `least` first also keeps zero away from log10. For 37 the power is 10 and
  // the steps tried are 10, 20 and 50, so the top is 50; for 60 it is 100.
  value = std::max(value, least);
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (value <= step * power) return step * power;
  return 10 * power;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The plot

LineHealthPlot::LineHealthPlot(QWidget* parent) : QWidget(parent) {
  setProperty(ui::kCtlIdProperty, kLineHealthPlot);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Takes over the series and asks for a repaint, which Qt runs later from the event loop. The
// stored nowSecond_ fixes the time axis, so a repaint caused by resizing does not shift the data.
void LineHealthPlot::SetSeries(std::vector<HealthSecond> seconds, int64_t nowSecond,
                               QString title) {
  seconds_ = std::move(seconds);
  nowSecond_ = nowSecond;
  title_ = std::move(title);
  update();
}

void LineHealthPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(rect(), palette().base());
  const QFontMetrics fm = p.fontMetrics();
  const int text = fm.height();
  // Room is kept for the loss scale on the left, the wider reply scale on the right, the title
  // above and the time labels below.
  const QRect area(fm.horizontalAdvance(QStringLiteral("100 %")) + 10, text + 8,
                   width() - 2 * (fm.horizontalAdvance(QStringLiteral("1000 мс")) + 10),
                   height() - 2 * text - 16);
  // In a very small widget only the background is painted; past this point the area has a positive
  // size to scale by.
  if (area.width() < 20 || area.height() < 20) return;
  const int64_t span = LineHealth::kHistorySeconds;

  double lossTop = 0, replyTop = 0;
  for (const HealthSecond& s : seconds_) {
    lossTop = std::max(lossTop, s.counts.LossPercent());
    replyTop = std::max(replyTop, s.replyMeanMs);
  }
  // The least tops, 5 % and 10 ms, keep a quiet line from being blown up to full height. Loss
  // never gets a scale above 100 %.
  lossTop = std::min(NiceTop(lossTop, 5.0), 100.0);
  replyTop = NiceTop(replyTop, 10.0);

  // Title and legend.
  p.setPen(palette().text().color());
  p.drawText(QRect(area.left(), 2, area.width(), text), Qt::AlignLeft | Qt::AlignVCenter, title_);
  const QString lossLegend = QStringLiteral("потери, %");
  const QString replyLegend = QStringLiteral("время ответа, мс");
  // The 40 pixels are two colour marks with their gaps, 14 each, plus 12 between the entries, so
  // the legend ends at the right edge of the area.
  int x = area.right() - fm.horizontalAdvance(lossLegend + replyLegend) - 40;
  p.fillRect(QRect(x, 2 + text / 4, 10, text / 2), QColor(200, 40, 40));
  p.drawText(QPoint(x + 14, 2 + fm.ascent()), lossLegend);
  x += 14 + fm.horizontalAdvance(lossLegend) + 12;
  p.fillRect(QRect(x, 2 + text / 2 - 1, 10, 3), QColor(30, 80, 200));
  p.drawText(QPoint(x + 14, 2 + fm.ascent()), replyLegend);

  // Grid and scales: five divisions up (four for a top of 2, 20, ...), a mark every two
  // minutes across.
  const int divisions =
      std::lround(lossTop / std::pow(10.0, std::floor(std::log10(lossTop)))) == 2 ? 4 : 5;
  // Both scales share the grid lines, whose number is chosen from the loss top alone. A reply top
  // of 50 over four divisions therefore gives 12,5, 25, 37,5 and 50.
  auto scaleText = [](double value) {
    return QString::number(value, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(','));
  };
  p.setPen(QColor(220, 220, 220));
  for (int i = 0; i <= divisions; ++i) {
    const int y = area.bottom() - area.height() * i / divisions;
    p.drawLine(area.left(), y, area.right(), y);
  }
  for (int m = 0; m <= 10; m += 2) {
    // Multiplying before dividing keeps the integer result exact to the pixel: with a span of 600
    // s and a width of 900, the mark for 2 minutes ago is at 900 * 480 / 600 = 720.
    const int gx = area.left() + static_cast<int>(area.width() * (span - m * 60) / span);
    p.drawLine(gx, area.top(), gx, area.bottom());
  }
  p.setPen(palette().text().color());
  for (int i = 0; i <= divisions; ++i) {
    const int y = area.bottom() - area.height() * i / divisions;
    const QRect left(0, y - text / 2, area.left() - 4, text);
    p.drawText(left, Qt::AlignRight | Qt::AlignVCenter, scaleText(lossTop * i / divisions));
    const QRect right(area.right() + 4, y - text / 2, width() - area.right() - 4, text);
    p.drawText(right, Qt::AlignLeft | Qt::AlignVCenter, scaleText(replyTop * i / divisions));
  }
  for (int m = 0; m <= 10; m += 2) {
    const int gx = area.left() + static_cast<int>(area.width() * (span - m * 60) / span);
    const QString label = m == 0 ? QStringLiteral("сейчас") : QStringLiteral("−%1 мин").arg(m);
    const int w = fm.horizontalAdvance(label);
    // The outermost labels are centred on the area's edges, so they are pushed back where they
    // would leave the widget.
    p.drawText(QPoint(std::clamp(gx - w / 2, 0, width() - w), area.bottom() + 4 + fm.ascent()),
               label);
  }
  // An outline drawn by drawRect reaches one pixel past the rectangle's size, hence the reduction
  // by one.
  p.drawRect(area.adjusted(0, 0, -1, -1));

  // The seconds: the bar of lost bytes and the line of the mean reply time.
  auto xOf = [&](int64_t second) {
    return area.left() + static_cast<double>(area.width()) * (second - (nowSecond_ - span)) / span;
  };
  const double barWidth = std::max(1.0, static_cast<double>(area.width()) / span);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 40, 40));
  for (const HealthSecond& s : seconds_) {
    const double loss = std::min(s.counts.LossPercent(), lossTop);
    if (loss <= 0) continue;
    // Even a tiny loss gets a bar one pixel high, so it can be told from a second without loss.
    const double h = std::max(1.0, area.height() * loss / lossTop);
    // The bar ends at its second's position and extends to the left, which keeps the newest one
    // inside the area.
    p.drawRect(QRectF(xOf(s.second) - barWidth, area.bottom() - h, barWidth, h));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(30, 80, 200), 1.5));
  p.setBrush(Qt::NoBrush);
  QPainterPath line;
  bool started = false;
  // The second of the last point drawn, for measuring gaps: points at 10 and 15 are joined, while
  // one at 16 after 10 starts a new stretch. This relies on the seconds coming in ascending order.
  int64_t previous = 0;
  for (const HealthSecond& s : seconds_) {
    // A second without timed replies has no mean; drawing it would pull the line down to zero.
    if (s.replies == 0) continue;
    const QPointF point(
        xOf(s.second) - barWidth / 2,
        area.bottom() - area.height() * std::min(s.replyMeanMs, replyTop) / replyTop);
    // A gap of more than a few seconds without a timed reply breaks the line.
    if (!started || s.second - previous > 5)
      line.moveTo(point);
    else
      line.lineTo(point);
    started = true;
    previous = s.second;
  }
  p.drawPath(line);
}

// ---------------------------------------------------------------------------------------------
// The window

LineHealthWindow::LineHealthWindow(Engine& engine, QWidget* owner)
    : QDialog(owner, kWindowFlags), engine_(engine) {
  setModal(false);
  setObjectName(QStringLiteral("LineHealthWindow"));
  setProperty(ui::kDialogNumberProperty, kLineHealthDialog);
  setWindowTitle(QStringLiteral("Состояние линии"));
  setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Показатели:"), this));
  span_ = new QComboBox(this);
  span_->setProperty(ui::kCtlIdProperty, kLineHealthSpan);
  span_->addItem(QStringLiteral("за сеанс"));
  span_->addItem(QStringLiteral("за последнюю минуту"));
  top->addWidget(span_);
  top->addStretch(1);
  layout->addLayout(top);

  table_ = new QTableWidget(0, kLineHealthColumns, this);
  table_->setProperty(ui::kCtlIdProperty, kLineHealthTable);
  QStringList headers;
  for (const char* h : kHeaders) headers << QString::fromUtf8(h);
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_, 1);

  lineNote_ = new QLabel(this);
  layout->addWidget(lineNote_);
  plot_ = new LineHealthPlot(this);
  layout->addWidget(plot_, 1);
  resize(1120, 640);

  // Connected only after all widgets exist: adding the first item to the combo box already changes
  // its index, and Refresh uses the table, the note and the plot.
  connect(span_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { Refresh(); });
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Refresh(); });
  timer_.start();
  Refresh();
}

// Depends on the order in which the constructor adds the two items: index 1 is the last minute,
// anything else the session.
HealthSpan LineHealthWindow::Span() const {
  return span_->currentIndex() == 1 ? HealthSpan::kLastMinute : HealthSpan::kSession;
}

// Returns 0 for no selection and for the last row, the whole line. With rows_ holding 3 and 7, row
// 1 gives 7 and row 2 gives 0.
uint8_t LineHealthWindow::SelectedAddress() const {
  const int row = table_->currentRow();
  return row >= 0 && row + 1 < table_->rowCount() && static_cast<size_t>(row) < rows_.size()
             ? rows_[static_cast<size_t>(row)]
             : 0;
}

// Selects the device's row, or the last row if the address is not in rows_. A changed selection
// emits the table's signal, which runs Refresh and so updates the plot at once.
void LineHealthWindow::SelectRow(uint8_t address) {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == address) {
      table_->selectRow(static_cast<int>(i));
      return;
    }
  table_->selectRow(table_->rowCount() - 1);  // the line
}

void LineHealthWindow::Refresh() {
  const LineHealth& health = engine_.lineHealth();
  const DeviceTable& devices = engine_.session().devices;
  // One reading of the clock serves the device rows, the line's row and the plot, so they all
  // describe the same moment.
  const int64_t nowUs = engine_.clock().MonotonicUs();
  const HealthSpan span = Span();
  // Must be read before rows_ is replaced, because the row number has a meaning only together with
  // the old list.
  const uint8_t selected = SelectedAddress();

  rows_ = HealthDevices(health, devices);
  // Resizing the table and selecting a row would otherwise emit itemSelectionChanged and enter
  // Refresh again from within itself.
  const QSignalBlocker block(table_);
  table_->setRowCount(static_cast<int>(rows_.size()) + 1);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const DeviceHealth d = health.Device(rows_[i], span, nowUs);
    FillRow(table_, static_cast<int>(i), QString::number(rows_[i]),
            QString::fromUtf8(HealthTypeName(devices[rows_[i]].type).data()), d.counts, d.reply);
  }
  const LineHealthTotals line = health.Line(rows_, span, nowUs);
  FillRow(table_, static_cast<int>(rows_.size()), QString(), QStringLiteral("вся линия"),
          line.counts, line.reply);
  // The selection stays on its device while rows come and go.
  if (selected != 0 || table_->currentRow() < 0) {
    // If rows_ goes from 3, 7 to 3, 5, 7, a selected device 7 moves from row 1 to row 2. A device
    // that has gone leaves the selection on the last row.
    int row = static_cast<int>(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i] == selected) row = static_cast<int>(i);
    if (table_->currentRow() != row) table_->selectRow(row);
  }

  // Three cases: no echo seen at all, echo seen and none missing, or a mixture such as 40 seen and
  // 3 missing.
  const char* echo = line.echoSeen == 0 ? "нет" : line.echoMissing == 0 ? "есть" : "не всегда";
  lineNote_->setText(QStringLiteral("Линия за сеанс: посторонних байтов %1, эхо %2")
                         .arg(line.strayBytes)
                         .arg(QString::fromUtf8(echo)));

  // Read again rather than taken from `selected`, since the selection may have moved above; title
  // and history then belong to the row now selected.
  const uint8_t plotted = SelectedAddress();
  const QString title =
      plotted == 0 ? QStringLiteral("Последние 10 минут: вся линия")
                   : QStringLiteral("Последние 10 минут: %1 %2")
                         .arg(plotted)
                         .arg(QString::fromUtf8(HealthTypeName(devices[plotted].type).data()));
  plot_->SetSeries(health.History(plotted, rows_, nowUs), nowUs / 1000000, title);
}

}  // namespace tvm
