/*
 * Splits a subcommand's arguments into positionals and a map of options checked against its
 * OptionSpec list, and turns option texts into range-checked integers. parseCommandLine walks the
 * arguments once, taking each option's value from after '=' or from the next argument, and reports
 * every mistake as a UsageError naming the command. option() and flag() then read only the map it
 * filled.
 */
#include "host/tool/command_line.h"

#include <algorithm>
#include <charconv>

namespace zav::tool {

std::optional<std::string> CommandLine::option(const std::string& name) const {
  const auto found = options.find(name);
  if (found == options.end()) {
    return std::nullopt;
  }
  return found->second;
}

namespace {

// "--from" or "--from=3" where a value was due: the option's value is missing,
// rather than "--from" being it.
bool namesAnOption(const std::string& argument, const std::vector<OptionSpec>& options) {
  if (argument.rfind("--", 0) != 0) {
    return false;
  }
  // With no '=', find gives npos and npos - 2 wraps to a huge count, so substr takes the rest:
  // "--from" and "--from=3" both give "from".
  const std::string name = argument.substr(2, argument.find('=') - 2);
  return name == "help" || std::any_of(options.begin(), options.end(),
                                       [&](const OptionSpec& o) { return o.name == name; });
}

} // namespace

CommandLine parseCommandLine(const std::string& command, const std::vector<std::string>& arguments,
                             const std::vector<OptionSpec>& options) {
  const std::string seeHelp = " (see zav-host " + command + " --help)";
  CommandLine parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-", any text not starting with '-', and everything after "--" is positional.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.positionals.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      parsed.help = true;
      continue;
    }
    if (argument.rfind("--", 0) != 0) {
      throw UsageError("unknown option " + argument + " for " + command + seeHelp);
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    const auto declared =
        std::find_if(options.begin(), options.end(),
                     [&](const OptionSpec& option) { return option.name == name; });
    if (declared == options.end()) {
      throw UsageError("unknown option --" + name + " for " + command + seeHelp);
    }
    std::string value;
    if (declared->valueName.empty()) {
      if (equals != std::string::npos) {
        throw UsageError("option --" + name + " takes no value");
      }
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !namesAnOption(arguments[i + 1], options)) {
      value = arguments[++i];
    } else {
      throw UsageError("option --" + name + " needs a value: --" + name + " " +
                       declared->valueName);
    }
    // emplace keeps the first value and reports false for a name already present, so a repeated
    // flag is an error too.
    if (!parsed.options.emplace(name, value).second) {
      throw UsageError("option --" + name + " is given twice");
    }
  }
  return parsed;
}

std::int32_t parseInteger(const std::string& what, const std::string& text, std::int64_t lowest,
                          std::int64_t highest) {
  std::int64_t value = 0;
  // from_chars rejects a leading '+', so it is skipped; "+-3" keeps its '+' and fails as not a
  // whole number.
  const bool plusSign = text.size() > 1 && text[0] == '+' && text[1] != '-';
  const char* begin = text.data() + (plusSign ? 1 : 0);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (text.empty() || error == std::errc::invalid_argument || stop != end) {
    throw UsageError(what + ": \"" + text + "\" is not a whole number");
  }
  // On overflow from_chars still consumes every digit, so "99999999999999999999" reaches this
  // range error rather than the one above.
  if (error == std::errc::result_out_of_range || value < lowest || value > highest) {
    throw UsageError(what + ": " + text + " is out of range (" + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ")");
  }
  // The cast keeps the value only when the caller's bounds lie within int32 range.
  return static_cast<std::int32_t>(value);
}

} // namespace zav::tool
