// The memory image flows without a window: the headless commands, the benchmarks and the tests
// answer the flow's questions from what they were given and keep what it showed.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/memory_image_flow.h"

namespace tvm {

// Each question is answered by the next of `answers`, then by `yes`; the file asked for is
// `fileName` (none: the file dialog was cancelled). Every question, error, change of the buttons
// and refill is kept, and each question and error is given to `tell` as it comes when that is set.
class AnsweringFlowUi final : public FlowUi {
 public:
  struct Question {
    std::string text;
    std::string caption;
    MessageIcon icon;
    bool operator==(const Question&) const = default;
  };

  AnsweringFlowUi() = default;
  AnsweringFlowUi(bool answer, std::optional<std::string> file)
      : yes(answer), fileName(std::move(file)) {}

  bool AskYesNo(std::string_view text, std::string_view caption, MessageIcon icon) override {
    questions.push_back({std::string(text), std::string(caption), icon});
    bool answer = yes;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (tell) tell(text, answer);
    return answer;
  }
  void ShowError(std::string_view text) override {
    errors.emplace_back(text);
    if (tell) tell(text, std::nullopt);
  }
  std::optional<std::string> AskFileName(bool save) override {
    ++fileDialogs;
    lastDialogWasSave = save;
    return fileName;
  }
  void SetButtonsEnabled(bool enabled) override {
    buttonsEnabled = enabled;
    buttonChanges.push_back(enabled);
  }
  void Refill() override { ++refills; }

  bool yes = true;
  std::deque<bool> answers;
  std::optional<std::string> fileName;
  // A question with the answer it got, or an error (no answer).
  std::function<void(std::string_view text, std::optional<bool> answer)> tell;

  std::vector<Question> questions;
  std::vector<std::string> errors;
  int fileDialogs = 0;
  bool lastDialogWasSave = false;
  bool buttonsEnabled = true;
  std::vector<bool> buttonChanges;
  int refills = 0;
};

}  // namespace tvm
