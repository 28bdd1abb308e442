#include "gsm/white_list_editor.h"

#include "engine/engine.h"

namespace tvm::gsm {

void WhiteListEditor::Open() {
  enabled_ = engine_.session().images.gsmImage[kWhiteListEnable.start] != 0;
  ready_ = false;
  rows_.clear();
  reads_.Restart();
  read_.fill(0);
  if (QueueTransfer(engine_, Cmd::kReadExt, GsmStep::kWhiteListRead, s_.address, kWhiteList.start,
                    kWhiteList.end(), read_.data()))
    reads_.Queued();
}

void WhiteListEditor::ListRead() {
  if (!reads_.Take()) return;
  edit_.image = read_;
  ready_ = true;
  Refresh();
}

void WhiteListEditor::Refresh() {
  rows_ = edit_.Refresh();
  if (listener_) listener_->WhiteListChanged();
}

// The list is edited only once it was read: the read would replace the edits.
void WhiteListEditor::Add(std::string_view number) {
  if (ready_ && edit_.Add(number)) Refresh();
}

void WhiteListEditor::Change(int row, std::string_view number) {
  if (ready_ && edit_.Change(row, number)) Refresh();
}

void WhiteListEditor::Delete(int row) {
  if (ready_ && edit_.Delete(row)) Refresh();
}

bool WhiteListEditor::Ok(bool filterOn) {
  listener_ = nullptr;
  // A list that was never read is not written: its zeros would erase the module's list.
  if (!DeviceOnline(engine_, s_.address) || !ready_) return false;
  out_ = edit_.image;
  const bool list = QueueTransfer(engine_, Cmd::kWriteExt, Step::kNone, s_.address,
                                  kWhiteList.start, kWhiteList.end(), out_.data());
  auto& image = engine_.session().images.gsmImage;
  image[kWhiteListEnable.start] = filterOn ? 1 : 0;
  const bool filter =
      QueueTransfer(engine_, Cmd::kWriteParam, Step::kWriteDone, s_.address, kWhiteListEnable.start,
                    kWhiteListEnable.end(), image.data() + kWhiteListEnable.start);
  return list && filter;
}

}  // namespace tvm::gsm
