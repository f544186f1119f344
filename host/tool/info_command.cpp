// zav-host info: what a module library says about itself.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/host_interface.h"
#include "host/tool/commands.h"
#include "host/tool/module_file.h"
#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

// The cast to unsigned prints negative bits in two's complement: -1 gives "0xFFFFFFFF". The 16
// bytes hold "0x", eight digits and the terminator.
std::string hex(std::int32_t bits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(bits));
  return buffer;
}

// A code outside the three enumerators falls out of the switch and is shown as a number, such as
// "code 7".
std::string directionWord(std::int32_t direction) {
  switch (static_cast<PinDirection>(direction)) {
  case PinDirection::Input:
    return "input";
  case PinDirection::Output:
    return "output";
  case PinDirection::Parameter:
    return "parameter";
  }
  return "code " + std::to_string(direction);
}

// The words info shows for the pin data types.
constexpr std::pair<PinDataType, const char*> kTypeWords[] = {
    {PinDataType::Float, "float"}, {PinDataType::Int, "int"},   {PinDataType::Bool, "bool"},
    {PinDataType::Text, "text"},   {PinDataType::List, "list"}, {PinDataType::Audio, "audio"},
};

// A linear search of kTypeWords. A code not in the table, such as 9, shows as "code 9".
std::string typeWord(std::int32_t dataType) {
  for (const auto& [type, word] : kTypeWords) {
    if (static_cast<std::int32_t>(type) == dataType) {
      return word;
    }
  }
  return "code " + std::to_string(dataType);
}

// The kind the module's name gives it, as the host judges its values.
std::string kindWords(const std::string& moduleName) {
  // A null result means the host has no value kind registered for this module name.
  const host::ValueKind* kind = host::valueKindOfModule(moduleName);
  if (kind == nullptr) {
    return "unknown (no deliverable of this build has this name)";
  }
  return std::string(kind->kindClass) + ", " + formName(kind->form) + " values";
}

// A pin text between double quotes, shown safely.
std::string quoted(const std::string& text) {
  std::string shown(1, '"');
  return shown.append(printable(text)).append(1, '"');
}

// The flags the host acts on as words; the bits only the host reads, and any
// unknown ones, as one hex number.
std::string flagWords(std::int32_t flags) {
  // The flags are shown as words separated by single spaces. Zero flags show as "-".
  std::string words;
  auto add = [&](const std::string& word) { words.append(words.empty() ? "" : " ").append(word); };
  // Each named bit is cleared once it is shown, so the bits left over are exactly the unnamed
  // ones. For example, kNoPlug plus 0x20000 gives "noPlug 0x20000".
  auto take = [&](std::int32_t bit, const char* word) {
    if ((flags & bit) != 0) {
      add(word);
      flags &= ~bit;
    }
  };
  take(pin_flag::kNoPlug, "noPlug");
  take(pin_flag::kForcePlug, "forcePlug");
  take(pin_flag::kRepeatLast, "repeatLast");
  if (flags != 0) {
    add(hex(flags));
  }
  return words.empty() ? "-" : words;
}

using Row = std::vector<std::string>;

void printTable(std::FILE* out, const std::vector<Row>& rows) {
  // The column count comes from the first row, so rows must not be empty and no row may be longer
  // than the first. runInfo always passes its header row first.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  // Every line starts with two spaces, and cells are padded to the column's widest entry. The last
  // cell is not padded, so lines carry no trailing spaces.
  for (const Row& row : rows) {
    std::string line = " ";
    for (std::size_t column = 0; column < row.size(); ++column) {
      const bool last = column + 1 == row.size();
      line +=
          " " + row[column] + (last ? "" : std::string(widths[column] - row[column].size(), ' '));
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

int runInfo(const CommandLine& line, const ToolContext& context) {
  const std::string path = onlyPositional("info", line, "FILE.sem", true);
  ModuleFile module = openModuleFile(path);
  const std::vector<PinDeclaration> pins = readPinDeclarations(module);
  std::FILE* out = context.out;
  std::fprintf(out, "file:        %s\n", printable(path).c_str());
  std::fprintf(out, "name:        %s\n", printable(module.name).c_str());
  std::fprintf(out, "identifier:  %s\n", printable(module.identifier).c_str());
  std::fprintf(out, "SDK version: %d\n", module.sdkVersion);
  std::fprintf(out, "kind:        %s\n", kindWords(module.name).c_str());
  std::fprintf(out, "about:\n");
  std::size_t begin = 0;
  // The test uses <= so that an empty about text still prints one empty line, and a text ending in
  // a newline prints a final empty line. For example, "a\nb" gives "  a" and "  b", while "a\n"
  // gives "  a" and an empty line. Only non-empty lines are indented.
  while (begin <= module.about.size()) {
    std::size_t end = module.about.find('\n', begin);
    if (end == std::string::npos) {
      end = module.about.size();
    }
    const std::string aboutLine = printable(module.about.substr(begin, end - begin));
    std::fprintf(out, "%s%s\n", aboutLine.empty() ? "" : "  ", aboutLine.c_str());
    begin = end + 1;
  }
  std::fprintf(out, "pins: %s\n", std::to_string(pins.size()).c_str());
  // The header fixes seven columns, and each pin row below must match it.
  std::vector<Row> rows{{"#", "name", "direction", "type", "default", "list text", "flags"}};
  for (const PinDeclaration& pin : pins) {
    // A pin without a list text shows "-", which keeps it apart from an empty list text, shown as
    // "".
    rows.push_back(Row{std::to_string(pin.index), quoted(pin.name), directionWord(pin.direction),
                       typeWord(pin.dataType), quoted(pin.defaultText),
                       pin.hasListText ? quoted(pin.listText) : "-", flagWords(pin.flags)});
  }
  printTable(out, rows);
  return 0;
}

} // namespace

const Command& infoCommand() {
  static const Command command{
      "info",
      "FILE.sem",
      "show a module's name, identifier, about text, SDK version and pins",
      "\nThe pin table lists each pin the audio side declares: index, name, direction,\n"
      "type, default text, list text and flags (noPlug, forcePlug, repeatLast as\n"
      "words; bits only the host reads, such as 0x20000, in hex).\n\n"
      "example:\n  zav-host info build/native/modules/zav_ramp_gf.sem",
      {},
      &runInfo,
      true};
  return command;
}

} // namespace zav::tool
