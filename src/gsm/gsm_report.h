// The headless side of the GSM module: `show gsm` reads the module through the dialogs' own
// models (the task list's load chain, every text slot, the white list) and shows its settings,
// phone book, texts, tasks with their pairs and labels, and the white list, as text or as one
// JSON document; `gsm dial` runs the call test.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/report.h"
#include "gsm/gsm_module.h"

namespace tvm::gsm {

// `show gsm`.
ReportOutput GsmReport(const ReportContext& context, GsmModule& gsm);

// What `show gsm` has read, once the reads are done: the JSON document and its text form.
nlohmann::ordered_json GsmJson(const ReportContext& context, GsmModule& gsm);
std::string GsmText(const nlohmann::ordered_json& report);

// `show bindings`: a Z90's bindings of events to GSM tasks, as the binding dialog lists them
// (packed), each with its event and source, the task, and with a GSM module on the bus the index
// and text of the task's first SMS.
ReportOutput BindingsReport(const ReportContext& context, GsmModule& gsm);

// `gsm dial NUMBER`: sends the dial command and watches the modem status until the modem is
// idle again after the dial; every change of the modem state and the result of the dial go to
// `print` as they are read. ok only for "УСПЕШНОЕ ВЫПОЛНЕНИЕ ДОЗВОНА"; otherwise the error is
// the result text (or why no result came).
ReportOutput GsmDial(const ReportContext& context, GsmModule& gsm, std::string_view number,
                     const std::function<void(const std::string& line)>& print);

}  // namespace tvm::gsm
