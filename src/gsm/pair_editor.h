// The task editor of the GSM module without its window (the dialog "Параметры SMS сообщения
// задачи"): the purpose and label of the current task and its pairs of phone and SMS text.
// Opening reads the pair texts not in the cache one after the other (GsmStep::kGsmPairTextRead).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_state.h"
#include "gsm/gsm_steps.h"

namespace tvm::gsm {

// The controls of the task editor dialog.
namespace pair_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAdd = 4084;
inline constexpr int kDelete = 4087;
inline constexpr int kCaption = 4097;  // "Назначение SMS" or "Событие для SMS"
inline constexpr int kLabelEdit = 4109;
inline constexpr int kPurposeEdit = 4128;
inline constexpr int kPairList = 4133;
inline constexpr int kChange = 4135;
}  // namespace pair_ui

struct PairRowView {
  std::string phone, text;  // UTF-8
};

class PairEditorListener {
 public:
  virtual ~PairEditorListener() = default;
  virtual void PairsChanged() = 0;
};

inline constexpr std::string_view kPurposeCaption = "Назначение SMS";
inline constexpr std::string_view kEventCaption = "Событие для SMS";

class PairEditor {
 public:
  PairEditor(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening for the current task: reads the pair texts not in the cache.
  void Open();
  void Close() { listener_ = nullptr; }
  void SetListener(PairEditorListener* listener) { listener_ = listener; }
  void PairTextRead();  // GsmStep::kGsmPairTextRead

  std::string_view caption() const { return caption_; }  // the caption of the purpose
  std::string purpose() const;                           // UTF-8
  std::string LabelText() const;
  const std::vector<PairRowView>& rows() const { return rows_; }
  bool ready() const { return ready_; }  // the list and its buttons

  // "Добавить" / "Изменить": true when the phone and text choice is to open (the pair slot is
  // set).
  bool Add();
  bool Change(int selectedRow);
  // The phone and text choice has closed.
  void EndPick() { RefreshPairList(); }
  void Delete(int selectedRow);
  // OK: the label (above 255: 255).
  void Ok(std::string_view labelText);

 private:
  void RefreshPairList();
  void Finish();

  Engine& engine_;
  GsmState& s_;
  PairEditorListener* listener_ = nullptr;
  std::string_view caption_ = kPurposeCaption;
  std::vector<PairRowView> rows_;
  bool ready_ = false;
  PendingReads reads_;
  CachedTextRead textIn_;
};

}  // namespace tvm::gsm
