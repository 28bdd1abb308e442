// The windows of the site backup: the progress of reading (or writing) every device of the bus,
// the difference of a backup and the bus as a tree (device → area → item: was → is), and the
// restore's choice of devices over the same tree. The main window drives them: it asks for the
// folder, reads and checks it, runs the reading and the writing through the engine's jobs and
// polls them from its tick.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "site/site_diff.h"
#include "site/site_transfer.h"
#include "ui/dialog_host.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tvm {

// The windows' numbers (the dialog tour names its pictures by them) and their controls.
inline constexpr int kSiteProgressDialog = 1023;
inline constexpr int kSiteDiffDialog = 1024;
inline constexpr int kSiteRestoreDialog = 1025;
enum SiteControl : int {
  kSiteProgressText = 4210,   // "Устройство 2 из 5: адрес 12, GSM"
  kSiteProgressBar = 4211,
  kSiteProgressBytes = 4212,  // "прочитано 1024 байт"
  kSiteDiffTree = 4213,
  kSiteDiffNote = 4214,       // what the tree compares, or "Копия и объект не различаются"
  kSiteRestoreButton = 4215,  // "Восстановить"
};

// A modal window with the device being read or written (n of m, address, type), a bar of the
// devices done and "Отмена". The work is polled: the owner calls Poll() from its tick while the
// window is shown; when `poll` says the work is over the window closes itself (accepted).
// "Отмена", Escape and the close box call `cancel` and close it (rejected).
class SiteProgressDialog final : public QDialog {
 public:
  SiteProgressDialog(const QString& title, QWidget* owner);
  void SetWork(std::function<bool()> poll, std::function<void()> cancel);
  // Device p.device of p.devices: its address and type; `verb` and p.bytes under it.
  void ShowProgress(const site::TransferProgress& p, const QString& verb);
  void Poll();

 protected:
  void reject() override;

 private:
  std::function<bool()> poll_;
  std::function<void()> cancel_;
  QLabel* text_ = nullptr;
  QLabel* bytes_ = nullptr;
  QProgressBar* bar_ = nullptr;
  bool polling_ = false;
};

// Fills `tree` with the difference: a row per device (its label, or label and "устройство
// добавлено" / "устройства нет"), under it a row per area, under that a row per line of the
// difference ("Таймер2: 31.12.2026 23:30 → 31.12.2026 22:00"). Returns the device rows.
std::vector<QTreeWidgetItem*> FillDiffTree(QTreeWidget& tree, const site::SiteDiff& diff);

// "Сравнение с копией": a resizable window with what is compared above the tree of the
// differences, or "Копия и объект не различаются" when there is none; "Закрыть".
class SiteDiffDialog final : public QDialog {
 public:
  SiteDiffDialog(const QString& folder, const site::SiteDiff& diff, QWidget* owner);
};

// One device of the backup in the restore window.
struct RestoreRow {
  site::DeviceDiff diff;   // the bus's device → the device as the restore leaves it
  bool writable = false;   // present on the bus with its type: checked, may be unchecked
  std::string why;         // not writable: "на шине нет", "по этому адресу на шине …"
  std::string notWritten;  // what of it the restore does not write
  bool differs = false;    // a chunk or the key table to write
};

// "Восстановление из копии": a row per device of the backup with a check box (checked for the
// devices on the bus with their type; unchecked and disabled for the others, which say why),
// under each what the restore changes; "Восстановить" asks once (Yes/No) and closes the window
// accepted, "Отмена" closes it rejected.
class SiteRestoreDialog final : public QDialog {
 public:
  SiteRestoreDialog(const QString& folder, std::vector<RestoreRow> rows, ui::DialogHost& host,
                    QWidget* owner);
  // The rows checked when the window closed (indexes into the rows given).
  std::vector<size_t> Checked() const;

 private:
  void OnRestore();
  std::vector<RestoreRow> rows_;
  ui::DialogHost& host_;
  QTreeWidget* tree_ = nullptr;
  std::vector<QTreeWidgetItem*> deviceRows_;
};

}  // namespace tvm
