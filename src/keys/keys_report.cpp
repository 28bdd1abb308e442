#include "keys/keys_report.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"

namespace tvm {

namespace {

using json = nlohmann::ordered_json;

std::string Hex(const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Waits for the table without a dialog: presented keys are not taken.
class ReportListener final : public KeyTableListener {
 public:
  void TableLoaded(const std::vector<KeyRow>&, bool) override { loaded = true; }
  void TableDamaged() override { damaged = true; }
  void TableNotVerified() override { notVerified = true; }
  void KeyPresented(uint32_t) override {}
  void SaveEnded(KeySaveOutcome) override {}
  bool loaded = false;
  bool damaged = false;
  bool notVerified = false;
};

}  // namespace

std::string KeysReportText(const AccessKeys& keys) {
  std::string text;
  for (const KeyRow& row : keys.loadedRows()) {
    for (size_t c = 0; c < row.columns.size(); ++c) {
      if (c != 0) text += '\t';
      text += row.columns[c];
    }
    text += '\n';
  }
  return text;
}

std::string KeysReportJson(const AccessKeys& keys, uint8_t address) {
  json doc;
  doc["address"] = address;
  doc["table_end"] = keys.tableEnd();
  json list = json::array();
  const std::vector<KeyRecord> records = keys.Records();
  const std::vector<KeyRow>& rows = keys.loadedRows();
  for (size_t i = 0; i < records.size() && i < rows.size(); ++i) {
    const KeyRecord& r = records[i];
    const KeyRow& row = rows[i];
    json key;
    key["bytes"] = Hex(r.bytes.data(), r.bytes.size());
    key["code"] = r.displayValue();
    key["code_text"] = row.columns[kColumnKey];
    key["level_text"] = row.columns[kColumnLevel];
    key["group"] = r.groupNumber();
    key["arming"] = r.arming();
    key["disarming"] = r.disarming();
    key["date_range"] = r.hasDateRange() ? json(row.columns[kColumnDateRange]) : json(nullptr);
    key["pass_limit"] = r.hasPassLimit() ? json(r.passLimit()) : json(nullptr);
    key["long_opening"] = r.longOpening();
    list.push_back(std::move(key));
  }
  doc["keys"] = std::move(list);
  json groups = json::array();
  KeyGroups copy = keys.groups();
  for (int j = 0; j < kKeyGroupCount; ++j) {
    json g;
    g["number"] = j + kFirstGroupNumber;
    g["kind"] = copy.kind(j);
    g["bytes"] = Hex(copy.record(j), kKeyGroupBytes);
    groups.push_back(std::move(g));
  }
  doc["groups"] = std::move(groups);
  return doc.dump(2) + "\n";
}

ReportOutput KeysReport(const ReportContext& c, AccessKeys& keys) {
  ReportOutput out;
  ReportListener listener;
  if (!keys.Open(c.address, &listener)) {
    out.error = "Чтение ключей не поставлено в очередь";
    return out;
  }
  const Session& s = c.engine.session();
  const bool ended = c.runUntil(
      [&] {
        keys.Poll();
        return listener.loaded || listener.damaged || listener.notVerified ||
               keys.state() == AccessKeys::State::kIdle || s.devices[c.address].presence == 0;
      },
      c.limitMs);
  keys.Detach(&listener);
  if (listener.damaged || listener.notVerified) {
    out.error = std::string(listener.damaged ? kKeyTableDamaged : kKeyTableNotVerified);
    return out;
  }
  if (!ended || !listener.loaded) {
    out.error = "Контроллер не ответил на чтение ключей";
    return out;
  }
  out.ok = true;
  out.text = c.json ? KeysReportJson(keys, c.address) : KeysReportText(keys);
  return out;
}

}  // namespace tvm
