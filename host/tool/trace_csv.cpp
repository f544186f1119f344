#include "host/tool/trace_csv.h"

namespace zav::tool {
namespace {

std::string quoted(const std::string& field) {
  std::string text = "\"";
  for (const char c : field) {
    text += c == '"' ? "\"\"" : std::string(1, c);
  }
  return text + "\"";
}

} // namespace

std::string traceCsv(const GlideTrace& trace) {
  const bool list = trace.form == ValueForm::List;
  // A module with pin 6 "Gliding": its value, 1 or 0, at each sample.
  const bool gliding = !trace.samples.empty() && trace.samples.front().gliding.has_value();
  std::string csv = std::string("time_ms,") + sideName(otherSide(trace.source)) +
                    (list ? ",item" : "") + (gliding ? ",gliding\n" : "\n");
  for (const TraceSample& sample : trace.samples) {
    // Texts and item names keep their bytes exactly; quoting keeps commas, quotes
    // and line breaks in them from ending the field.
    const std::string value =
        trace.form == ValueForm::Text ? quoted(sample.value.text) : exactValue(sample.value);
    csv += std::to_string(sample.timeMs) + "," + value;
    if (list) {
      csv += "," + quoted(itemName(sample.value, trace.items));
    }
    if (gliding) {
      csv += sample.gliding.value_or(false) ? ",1" : ",0";
    }
    csv += "\n";
  }
  return csv;
}

} // namespace zav::tool
