// `show keys`: the key table of a Z90 read through the engine, one key a line with the key
// dialog's column texts, or as one JSON document with the bytes of every record and group.
#pragma once

#include <string>

#include "engine/report.h"
#include "keys/access_keys.h"

namespace tvm {

// Reads the key table of the Z90 at `context.address` as the key dialog does when it opens.
ReportOutput KeysReport(const ReportContext& context, AccessKeys& keys);

// The report of a table already read (what KeysReport prints).
std::string KeysReportText(const AccessKeys& keys);
std::string KeysReportJson(const AccessKeys& keys, uint8_t address);

}  // namespace tvm
