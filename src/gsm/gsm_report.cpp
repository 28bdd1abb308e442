#include "gsm/gsm_report.h"

#include "base/shown_text.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "gsm/device_text.h"
#include "gsm/task_binding.h"

namespace tvm::gsm {

namespace {

using json = nlohmann::ordered_json;

constexpr char kNoAnswer[] = "GSM модуль не ответил на чтение";
// How long a call may take from the dial command until the modem is idle again.
constexpr int64_t kCallLimitMs = 180000;

bool Online(const ReportContext& c) { return c.engine.session().devices[c.address].presence != 0; }

// Runs the engine until `done`, the module going absent, or the limit.
bool Await(const ReportContext& c, const std::function<bool()>& done) {
  c.runUntil([&] { return done() || !Online(c); }, c.limitMs);
  return done();
}

// A device's text shown on one line: its line breaks as " / ", any other control character
// escaped (a text could otherwise move the cursor or retitle the terminal).
std::string OneLine(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " / ");
  return OneLineText(text);
}

}  // namespace

json GsmJson(const ReportContext& c, GsmModule& gsm) {
  const GsmState& s = gsm.state();
  const auto& image = c.engine.session().images.gsmImage;
  json doc;
  doc["address"] = c.address;
  doc["sms_center"] = Utf8FromDevice(NumberText(image.data()));
  doc["check_interval"] = image[kStatusCheckInterval.start];
  json phones = json::array();
  for (const PhoneEntry& e : PhonesInUse(image))
    phones.push_back({{"index", e.index}, {"number", Utf8FromDevice(e.number)}});
  doc["phone_book"] = phones;
  json texts = json::array();
  for (int i = 0; i < kTextCount; ++i) {
    if (!s.cache.InUse(i)) continue;
    texts.push_back({{"index", i},
                     {"text", Utf8FromDevice(s.cache.Decoded(i))},
                     {"form", FormName(FormOf(s.cache.entries[i].record))}});
  }
  doc["texts"] = texts;
  json tasks = json::array();
  for (int i = 0; i < kTaskCount; ++i) {
    const TaskEditRow& row = s.rows[i];
    if (!row.Defined()) continue;
    json pairs = json::array();
    for (int k = 0; k < row.PairCount(); ++k) {
      const uint8_t p = row.phone[k];
      const uint8_t t = row.text[k];
      const bool phoneInUse = p < kPhoneCount && NumberInUse(image.data() + PhoneAt(p));
      pairs.push_back(
          {{"phone", phoneInUse ? Utf8FromDevice(NumberText(image.data() + PhoneAt(p))) : ""},
           {"text", t < kTextCount && s.cache.InUse(t) ? Utf8FromDevice(s.cache.Decoded(t)) : ""}});
    }
    tasks.push_back({{"index", i},
                     {"id", s.taskImage[i * kTaskSize]},
                     {"label", row.label},
                     {"purpose_text", gsm.tasks().rows()[i].purpose},
                     {"pairs", pairs}});
  }
  doc["tasks"] = tasks;
  json numbers = json::array();
  for (const std::string& n : gsm.whiteList().rows()) numbers.push_back(Utf8FromDevice(n));
  doc["white_list"] = {{"enabled", image[kWhiteListEnable.start] != 0}, {"numbers", numbers}};
  return doc;
}

std::string GsmText(const json& doc) {
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line("GSM модуль " + std::to_string(doc["address"].get<int>()));
  line("Номер центра обработки SMS сообщений: " + OneLine(doc["sms_center"].get<std::string>()));
  line("Интервал проверки статуса соединения: " +
       std::to_string(doc["check_interval"].get<int>()) + " секунд");
  line("Номера телефонов: " + std::to_string(doc["phone_book"].size()));
  for (const json& p : doc["phone_book"])
    line("  " + std::to_string(p["index"].get<int>()) + " " + OneLine(p["number"].get<std::string>()));
  line("Тексты SMS: " + std::to_string(doc["texts"].size()));
  for (const json& t : doc["texts"])
    line("  " + std::to_string(t["index"].get<int>()) + " [" + t["form"].get<std::string>() +
         "] " + OneLine(t["text"].get<std::string>()));
  line("Задачи: " + std::to_string(doc["tasks"].size()));
  for (const json& t : doc["tasks"]) {
    std::string head = "  " + std::to_string(t["index"].get<int>()) + " Метка " +
                       std::to_string(t["label"].get<int>());
    if (!t["purpose_text"].get<std::string>().empty())
      head += ", " + t["purpose_text"].get<std::string>();
    line(head);
    for (const json& p : t["pairs"])
      line("    " + OneLine(p["phone"].get<std::string>()) + " -> " +
           OneLine(p["text"].get<std::string>()));
  }
  const json& white = doc["white_list"];
  line(std::string("\"Белый\" список: ") +
       (white["enabled"].get<bool>() ? "фильтрация включена" : "фильтрация выключена"));
  for (const json& n : white["numbers"]) line("  " + OneLine(n.get<std::string>()));
  return out;
}

ReportOutput GsmReport(const ReportContext& c, GsmModule& gsm) {
  ReportOutput out;
  TaskList& tasks = gsm.tasks();
  if (!tasks.Open(c.address) ||
      !Await(c, [&] { return tasks.listEnabled() || tasks.silent(); }) || tasks.silent()) {
    tasks.Close();
    out.error = kNoAnswer;
    return out;
  }
  PhoneTextPicker& picker = gsm.picker();
  picker.Open();
  const bool textsRead = Await(c, [&] { return !picker.loading(); });
  picker.Close();
  WhiteListEditor& white = gsm.whiteList();
  white.Open();
  const bool listRead = textsRead && Await(c, [&] { return white.ready(); });
  white.Close();
  tasks.Close();
  if (!listRead) {
    out.error = kNoAnswer;
    return out;
  }
  const json doc = GsmJson(c, gsm);
  out.ok = true;
  out.text = c.json ? doc.dump(2) + "\n" : GsmText(doc);
  return out;
}

namespace {

// A read is made this many times in all: one dropped because its device stopped answering for a
// moment (noise on the line) is made again once the device answers again.
constexpr int kReadAttempts = 3;
// How long a device that stopped answering gets to answer again.
constexpr int64_t kAnswerAgainMs = 60000;

bool AnswersAgain(const ReportContext& c, uint8_t address) {
  const Session& session = c.engine.session();
  return c.runUntil([&] { return session.devices[address].presence != 0; }, kAnswerAgainMs);
}

// `read` until it succeeds, at most kReadAttempts times, each after `address` answers again.
bool WithRetries(const ReportContext& c, uint8_t address, const std::function<bool()>& read) {
  for (int attempt = 1;; ++attempt) {
    if (read()) return true;
    if (attempt == kReadAttempts || !AnswersAgain(c, address)) return false;
  }
}

}  // namespace

ReportOutput BindingsReport(const ReportContext& c, GsmModule& gsm) {
  ReportOutput out;
  constexpr int32_t kSensorTypesEnd = 32;
  if (!WithRetries(c, c.address,
                   [&] {
                     return ReadParam(c, 0, kSensorTypesEnd) &&
                            ReadParam(c, kBindingStart,
                                      kBindingStart + kBindingCount * kBindingSize);
                   })) {
    out.error = "Контроллер не ответил на чтение";
    return out;
  }
  BindingEditor& editor = gsm.bindings();
  const Session& session = c.engine.session();
  const uint8_t module = session.gsmModuleAddress;
  // With a GSM module on the bus every first SMS text is read, or the report fails.
  const bool textsRead = WithRetries(c, module, [&] {
    editor.Open(c.address);
    c.runUntil(
        [&] {
          editor.Poll();
          return editor.ready();
        },
        c.limitMs);
    editor.Close();
    return module == 0 || editor.textsRead();
  });
  if (!textsRead) {
    out.error = "GSM модуль по адресу " + std::to_string(module) +
                " не ответил на чтение текстов SMS задач";
    return out;
  }
  if (module == 0) out.note = editor.note();
  json list = json::array();
  std::string text = "Привязки задач GSM модуля: " + std::to_string(editor.rows().size()) + "\n";
  const GsmState& s = gsm.state();
  for (int k = 0; k < static_cast<int>(editor.rows().size()); ++k) {
    const BindingEntry& e = editor.table()[k];
    // "read": the text is first_sms_text (it may be empty); "none": the task has no first SMS;
    // "not_read": there is no GSM module to read it from.
    const uint8_t t = e.task < kTaskCount ? s.rows[e.task].text[0] : kNoPair;
    const bool hasText = module != 0 && t < kTextCount;
    json entry = {{"entry", k},
                  {"event", e.event},
                  {"event_text", std::string(EventText(e.event))},
                  {"source", e.source == kAnySensor ? json(nullptr) : json(e.source)},
                  {"task", e.task},
                  {"sms_index", hasText ? json(t) : json(nullptr)},
                  {"first_sms", module == 0 ? "not_read" : hasText ? "read" : "none"},
                  {"first_sms_text", hasText ? json(editor.rows()[k].firstText) : json(nullptr)}};
    list.push_back(entry);
    text += "  " + std::to_string(k) + " Задача " + std::to_string(e.task) + ": " +
            editor.rows()[k].event;
    if (e.source == kAnySensor) text += ", " + std::string(kAllSensors);
    if (hasText) text += ", SMS " + std::to_string(t) + ": " + OneLine(editor.rows()[k].firstText);
    text += "\n";
  }
  json doc = {{"address", c.address}, {"bindings", list}};
  out.ok = true;
  out.text = c.json ? doc.dump(2) + "\n" : text;
  return out;
}

namespace {

// The call test's window without a window: prints each new modem state.
class DialWatch final : public CallTestListener {
 public:
  DialWatch(CallTest& test, const std::function<void(const std::string&)>& print)
      : test_(test), print_(print) {}
  void StatusChanged() override {
    ++reads;
    const ModemStatus& st = test_.status();
    if (!printed_ || st.ModemState() != lastState_) {
      print_("Модем: " + std::string(st.StateText()));
      lastState_ = st.ModemState();
      printed_ = true;
    }
  }
  int reads = 0;

 private:
  CallTest& test_;
  const std::function<void(const std::string&)>& print_;
  uint8_t lastState_ = 0;
  bool printed_ = false;
};

}  // namespace

ReportOutput GsmDial(const ReportContext& c, GsmModule& gsm, std::string_view number,
                     const std::function<void(const std::string& line)>& print) {
  ReportOutput out;
  CallTest& test = gsm.callTest();
  DialWatch watch(test, print);
  test.Open(c.address, &watch);
  struct CloseAtEnd {
    CallTest& test;
    DialWatch& watch;
    ~CloseAtEnd() { test.Close(&watch); }
  } closeAtEnd{test, watch};

  Session& session = c.engine.session();
  const JobId dialId = session.jobs.NextId();
  if (!test.Dial(number)) {
    out.error = "Очередь заданий переполнена";
    return out;
  }
  // The dial frame is answered first; every status read after that shows the call.
  const bool sent = c.runUntil(
      [&] { return session.jobs.StateOf(dialId) != JobState::kPending || !Online(c); }, c.limitMs);
  if (!sent || session.jobs.StateOf(dialId) != JobState::kDone) {
    out.error = "GSM модуль не принял команду дозвона";
    return out;
  }
  const int readsBefore = watch.reads;
  const bool idle = c.runUntil(
      [&] { return !Online(c) || (watch.reads > readsBefore && test.status().Idle()); },
      kCallLimitMs);
  if (!idle || !Online(c)) {
    out.error = Online(c) ? "Модем не освободился после дозвона" : "GSM модуль не отвечает";
    return out;
  }
  const std::string result(test.status().ResultText());
  print("Результат: " + result);
  out.ok = test.status().DialResult() == kDialSuccess;
  if (!out.ok) out.error = result;
  return out;
}

}  // namespace tvm::gsm
