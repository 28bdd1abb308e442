/*
 * Builds three modal-style windows for backing up a site and feeds them data prepared elsewhere.
 * The progress window does no work of its own: its owner hands over two callbacks, reports
 * progress and calls Poll(), which closes the window when the work is over. The comparison and
 * restore windows share one tree builder and one routine that hangs areas and lines under a device
 * row. The restore window also keeps its input rows and tree items in step by index, so that check
 * marks can be turned back into row indexes after it closes.
 */
#include "site/view/site_dialogs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/controls.h"

namespace tvm {

namespace {

// Flags given outright replace Qt's default set for a dialog, so the title bar has just these
// buttons. The two tree windows add a maximize button through kResizableFlags.
constexpr Qt::WindowFlags kModalFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kResizableFlags = kModalFlags | Qt::WindowMaximizeButtonHint;

// Gives the button its control number under the same property the labels and trees use. The box
// owns the button, so the returned pointer must not be deleted by the caller.
QPushButton* AddButton(QDialogButtonBox* box, const QString& text, QDialogButtonBox::ButtonRole role,
                       int id) {
  QPushButton* button = box->addButton(text, role);
  button->setProperty(ui::kCtlIdProperty, id);
  return button;
}

QTreeWidget* MakeTree(QWidget* owner) {
  auto* tree = new QTreeWidget(owner);
  // The comparison and restore windows both get this tree number; their dialog numbers tell them
  // apart.
  tree->setProperty(ui::kCtlIdProperty, kSiteDiffTree);
  tree->setColumnCount(1);
  tree->setHeaderHidden(true);
  // Lets the view measure one row and reuse its height, which holds as long as each item is a
  // single line of text in the same font.
  tree->setUniformRowHeights(true);
  // A long line scrolls sideways; it is never cut.
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  return tree;
}

// The areas and lines of one device under `row`.
void AddDeviceLines(QTreeWidgetItem* row, const site::DeviceDiff& d) {
  // Passing the parent to the item's constructor both attaches the item and hands over ownership,
  // so no pointer is kept here.
  for (const site::AreaDiff& area : d.areas) {
    auto* areaRow = new QTreeWidgetItem(row, {ui::Utf8(area.area)});
    for (const site::ItemDiff& item : area.items)
      for (const std::string& line : site::ItemDiffLines(item))
        new QTreeWidgetItem(areaRow, {ui::Utf8(line)});
  }
}

// Joins the label and the head text with a colon, for example "GSM" and "устройства нет" give
// "GSM: устройства нет". An empty head leaves the bare label with no trailing colon.
QString DeviceRowText(const site::DeviceDiff& d) {
  const std::string head = site::DeviceHeadText(d);
  return ui::Utf8(head.empty() ? d.label : d.label + ": " + head);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Progress

SiteProgressDialog::SiteProgressDialog(const QString& title, QWidget* owner)
    : QDialog(owner, kModalFlags) {
  setObjectName(QStringLiteral("SiteProgressDialog"));
  setProperty(ui::kDialogNumberProperty, kSiteProgressDialog);
  setWindowTitle(title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(QStringLiteral("Подготовка…"), this);
  text_->setProperty(ui::kCtlIdProperty, kSiteProgressText);
  layout->addWidget(text_);
  bar_ = new QProgressBar(this);
  bar_->setProperty(ui::kCtlIdProperty, kSiteProgressBar);
  // Keeps the bar empty until the first report. A range of 0 to 0 would make Qt show a moving busy
  // bar instead.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setFormat(QStringLiteral("устройств %v из %m"));
  // Sized in average characters of the current font, so the width follows the user's font and not
  // a pixel count.
  bar_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
  layout->addWidget(bar_);
  bytes_ = new QLabel(this);
  bytes_->setProperty(ui::kCtlIdProperty, kSiteProgressBytes);
  layout->addWidget(bytes_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel =
      AddButton(buttons, QStringLiteral("Отмена"), QDialogButtonBox::RejectRole, ui::kIdCancel);
  cancel->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  layout->addWidget(buttons);
  // Keeps the window from being smaller than its contents need, also when a later report makes the
  // text longer.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
}

// Until this is called, Poll() returns at once and cancelling just closes the window.
void SiteProgressDialog::SetWork(std::function<bool()> poll, std::function<void()> cancel) {
  poll_ = std::move(poll);
  cancel_ = std::move(cancel);
}

void SiteProgressDialog::ShowProgress(const site::TransferProgress& p, const QString& verb) {
  text_->setText(QStringLiteral("Устройство %1 из %2: адрес %3, %4")
                     .arg(p.device)
                     .arg(p.devices)
                     .arg(p.address)
                     .arg(ui::Utf8(site::SiteTypeName(p.type))));
  // The maximum is at least 1, so a report of no devices does not turn the bar into a busy
  // indicator. With device 2 of 5 the range is 0 to 5 and the value is 1.
  bar_->setRange(0, std::max(1, p.devices));
  // The devices before this one are done; a report of bytes counts this one as under way.
  bar_->setValue(std::clamp(p.device - 1, 0, p.devices));
  // With no bytes yet the line is cleared, so the previous device's count does not stay under the
  // new one.
  bytes_->setText(p.bytes > 0 ? QStringLiteral("%1 %2 байт").arg(verb).arg(p.bytes) : QString());
}

void SiteProgressDialog::Poll() {
  // A hidden window is not polled, so ticks that come after it has finished or been cancelled do
  // not run the work callback again.
  if (!isVisible() || !poll_ || polling_) return;
  polling_ = true;  // a box the work shows must not poll it again from its own loop
  const bool over = poll_();
  polling_ = false;
  if (over) {
    // ShowProgress() counts finished devices and stops at 4 on device 5 of 5, so the last step is
    // made here.
    bar_->setValue(bar_->maximum());
    // Closes through done() and not reject(), so finished work is not cancelled.
    done(QDialog::Accepted);
  }
}

// The button, Escape and the close box all arrive here. The cancel callback runs first, while the
// window is still open; then the base class closes it as rejected.
void SiteProgressDialog::reject() {
  if (cancel_) cancel_();
  QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// The difference

std::vector<QTreeWidgetItem*> FillDiffTree(QTreeWidget& tree, const site::SiteDiff& diff) {
  // Deletes the old items, so row pointers returned by an earlier call for this tree become
  // invalid. The new result has one row per device, in the order of diff.devices.
  tree.clear();
  std::vector<QTreeWidgetItem*> rows;
  for (const site::DeviceDiff& d : diff.devices) {
    auto* row = new QTreeWidgetItem(&tree, {DeviceRowText(d)});
    AddDeviceLines(row, d);
    rows.push_back(row);
  }
  // Must follow the filling: it expands the items that exist now, and ones added later would start
  // collapsed.
  tree.expandAll();
  return rows;
}

SiteDiffDialog::SiteDiffDialog(const QString& folder, const site::SiteDiff& diff, QWidget* owner)
    : QDialog(owner, kResizableFlags) {
  setObjectName(QStringLiteral("SiteDiffDialog"));
  setProperty(ui::kDialogNumberProperty, kSiteDiffDialog);
  setWindowTitle(QStringLiteral("Сравнение с копией"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(diff.empty() ? QStringLiteral("Копия и объект не различаются")
                                       : QStringLiteral("Было в копии «%1» → есть на объекте:")
                                             .arg(folder),
                          this);
  note->setProperty(ui::kCtlIdProperty, kSiteDiffNote);
  layout->addWidget(note);
  QTreeWidget* tree = MakeTree(this);
  FillDiffTree(*tree, diff);
  layout->addWidget(tree, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close =
      AddButton(buttons, QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole, ui::kIdOk);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  layout->addWidget(buttons);
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 30);
}

// ---------------------------------------------------------------------------------------------
// The restore

SiteRestoreDialog::SiteRestoreDialog(const QString& folder, std::vector<RestoreRow> rows,
                                     ui::DialogHost& host, QWidget* owner)
    : QDialog(owner, kResizableFlags), rows_(std::move(rows)), host_(host) {
  setObjectName(QStringLiteral("SiteRestoreDialog"));
  setProperty(ui::kDialogNumberProperty, kSiteRestoreDialog);
  setWindowTitle(QStringLiteral("Восстановление из копии"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("Копия «%1».\nВ отмеченные устройства будет записано "
                                         "то, чем они отличаются от копии (есть на объекте → "
                                         "будет):")
                              .arg(folder),
                          this);
  note->setProperty(ui::kCtlIdProperty, kSiteDiffNote);
  layout->addWidget(note);
  tree_ = MakeTree(this);
  // Walks the member and not the parameter, which was moved from in the initializer list.
  for (const RestoreRow& r : rows_) {
    QString text = ui::Utf8(r.diff.label);
    if (!r.writable)
      text += ui::Utf8(": " + r.why + ", не восстанавливается");
    else if (!r.differs)
      text += QStringLiteral(": не отличается от копии");
    auto* row = new QTreeWidgetItem(tree_, {text});
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // Without the enabled flag the user cannot toggle the box, so a row that is not writable stays
    // unchecked.
    if (r.writable) flags |= Qt::ItemIsEnabled;
    row->setFlags(flags);
    row->setCheckState(0, r.writable ? Qt::Checked : Qt::Unchecked);
    // Changes are listed for writable rows only, while the note on what is left out below appears
    // for either kind.
    if (r.writable) AddDeviceLines(row, r.diff);
    if (!r.notWritten.empty())
      new QTreeWidgetItem(row, {ui::Utf8("не восстанавливаются: " + r.notWritten)});
    // One item is pushed per entry of rows_, so deviceRows_[i] belongs to rows_[i]; Checked()
    // relies on this.
    deviceRows_.push_back(row);
  }
  tree_->expandAll();
  // The check matters because front() on an empty vector is undefined.
  if (!deviceRows_.empty()) tree_->setCurrentItem(deviceRows_.front());
  layout->addWidget(tree_, 1);
  auto* buttons = new QDialogButtonBox(this);
  // The action role does not emit accepted(), so a click goes to OnRestore() and cannot close the
  // window before the question is asked.
  QPushButton* restore = AddButton(buttons, QStringLiteral("Восстановить"),
                                   QDialogButtonBox::ActionRole, kSiteRestoreButton);
  AddButton(buttons, QStringLiteral("Отмена"), QDialogButtonBox::RejectRole, ui::kIdCancel);
  // Keeps Qt from choosing this button as the default one that Enter presses.
  restore->setAutoDefault(false);
  connect(restore, &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  layout->addWidget(buttons);
  resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 30);
}

// Reads the marks from the live items, so the dialog object must still exist when it is called.
// Indexes come in ascending order and may include devices that do not differ.
std::vector<size_t> SiteRestoreDialog::Checked() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < deviceRows_.size(); ++i)
    if (rows_[i].writable && deviceRows_[i]->checkState(0) == Qt::Checked) out.push_back(i);
  return out;
}

void SiteRestoreDialog::OnRestore() {
  const std::vector<size_t> checked = Checked();
  bool anything = false;
  // A writable row starts checked even when it equals the backup, so a check mark alone does not
  // mean there is something to write.
  for (size_t i : checked) anything = anything || rows_[i].differs;
  if (!anything) {
    host_.MessageBox(checked.empty()
                         ? QStringLiteral("Не отмечено ни одно устройство")
                         : QStringLiteral("Записывать нечего: отмеченные устройства не "
                                          "отличаются от копии"),
                     QStringLiteral("Восстановление из копии"), ui::BoxIcon::kInformation,
                     ui::BoxButtons::kOk);
    // The window stays open, here and after a "No", with the marks as they were, so the user can
    // change the choice.
    return;
  }
  if (!host_.AskYesNo(QStringLiteral("В отмеченные устройства будет записано то, чем они "
                                     "отличаются от копии. Записывать?"),
                      QStringLiteral("Внимание"), ui::BoxIcon::kWarning))
    return;
  accept();
}

}  // namespace tvm
