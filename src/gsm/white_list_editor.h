// The white list of the GSM module without its window (the dialog "\"Белый\" список"): the
// numbers the module takes calls and commands from, and the switch of the filter. Opening
// reads the list (GsmStep::kWhiteListRead); it is edited only once read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_state.h"
#include "gsm/gsm_steps.h"

namespace tvm::gsm {

inline constexpr std::string_view kWhiteListNotWritten =
    "GSM модуль не отвечает: белый список не записан";

// The controls of the white list dialog.
namespace white_list_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAdd = 4084;
inline constexpr int kDelete = 4087;
inline constexpr int kFilterCheck = 4129;
inline constexpr int kNumberList = 4130;
inline constexpr int kChange = 4135;
}  // namespace white_list_ui

class WhiteListListener {
 public:
  virtual ~WhiteListListener() = default;
  virtual void WhiteListChanged() = 0;
};

class WhiteListEditor {
 public:
  WhiteListEditor(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  void Open();
  void Close() { listener_ = nullptr; }
  void SetListener(WhiteListListener* listener) { listener_ = listener; }
  void ListRead();  // GsmStep::kWhiteListRead

  bool enabled() const { return enabled_; }  // the filter's switch at opening
  bool ready() const { return ready_; }
  const std::vector<std::string>& rows() const { return rows_; }
  bool CanAdd() const { return ready_ && edit_.RowCount() < kWhiteListCount; }
  void Add(std::string_view number);
  void Change(int row, std::string_view number);
  void Delete(int row);
  // OK: the list and the switch, both written even when unchanged; false when nothing could be
  // written (the module is offline or the list was never read).
  bool Ok(bool filterOn);
  const WhiteListImage& image() const { return edit_.image; }

 private:
  void Refresh();

  Engine& engine_;
  GsmState& s_;
  WhiteListListener* listener_ = nullptr;
  WhiteListEdit edit_;
  WhiteListImage read_{};  // the read lands here
  WhiteListImage out_{};   // OK writes from here
  bool enabled_ = false;
  bool ready_ = false;
  std::vector<std::string> rows_;
  PendingReads reads_;
};

}  // namespace tvm::gsm
