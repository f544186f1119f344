/*
 * Runs zav-host: it picks a command from a fixed table by its first argument, prints the overview
 * and each command's help, and turns every error into one line on the error stream plus an exit
 * code. runTool wraps dispatch in reported, so any exception from parsing or running becomes exit
 * code 2 for a UsageError and 1 otherwise. dispatch handles the help forms first, then parses the
 * options against the command's own specs. A command that calls modules runs inside runGuarded,
 * with its own reported inside the guarded child.
 */
#include "host/tool/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>

#include "host/tool/module_guard.h"
#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

// Built once, on the first call. Its order is the order of the overview's listing, and the html
// command is present only when ZAV_HTML_COMMAND is defined.
const std::vector<const Command*>& commandTable() {
  static const std::vector<const Command*> table{
      &infoCommand(), &glideCommand(), &demoCommand(), &validateCommand(),
#ifdef ZAV_HTML_COMMAND
      &htmlCommand(),
#endif
  };
  return table;
}

// A linear search by exact name that returns nullptr when nothing matches; each caller turns that
// into a UsageError.
const Command* findCommand(const std::string& name) {
  const auto& table = commandTable();
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const Command* command) { return command->name == name; });
  return found == table.end() ? nullptr : *found;
}

void printOverview(std::FILE* out) {
  std::fprintf(out, "usage: zav-host COMMAND [ARGUMENTS] [--help]\n\n"
                    "The reference host for zav-ramp modules: look at a module, watch it glide.\n\n"
                    "commands:\n");
  for (const Command* command : commandTable()) {
    std::fprintf(out, "  %-10s %s\n", command->name.c_str(), command->summary.c_str());
  }
  // "help" is no table entry, because dispatch handles it itself, so it is listed here by hand.
  std::fprintf(out, "  %-10s %s\n", "help", "show this overview, or a command's help");
  std::fprintf(out, "\n`zav-host COMMAND --help` shows a command's arguments and options.\n"
                    "Exit codes: 0 done, 1 the command failed, 2 the call was wrong.\n");
}

// Breaks the text into lines that fit 80 columns after an indent of `indent`.
std::string wrapped(const std::string& text, std::size_t indent) {
  constexpr std::size_t kColumns = 80;
  std::string lines;
  std::size_t lineLength = indent;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find(' ', begin);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string word = text.substr(begin, end - begin);
    // A word is never split, so a word longer than the space left sits alone on its line. With
    // indent 21, a line at 75 columns and a 5-letter word, 75+1+5=81 exceeds 80, so the word
    // starts a new line after 21 spaces.
    if (lineLength > indent && lineLength + 1 + word.size() > kColumns) {
      lines += "\n" + std::string(indent, ' ');
      lineLength = indent;
    } else if (lineLength > indent) {
      lines += ' ';
      ++lineLength;
    }
    lines += word;
    lineLength += word.size();
    // Skips the space. After the last word begin becomes size+1, which ends the loop.
    begin = end + 1;
  }
  return lines;
}

void printHelp(const Command& command, std::FILE* out) {
  std::fprintf(out, "usage: zav-host %s %s\n\n%s\n%s\n", command.name.c_str(),
               command.synopsis.c_str(), command.summary.c_str(), command.details.c_str());
  if (command.options.empty()) {
    return;
  }
  std::fprintf(out, "\noptions:\n");
  for (const OptionSpec& option : command.options) {
    const std::string form =
        "--" + option.name + (option.valueName.empty() ? "" : " " + option.valueName);
    // The 21 is two leading spaces, the 18-wide column and one space, so continued help lines line
    // up under the first.
    std::fprintf(out, "  %-18s %s\n", form.c_str(), wrapped(option.help, 21).c_str());
  }
  std::fprintf(out, "  %-18s %s\n", "--help", "show this help");
}

int runHelp(const std::vector<std::string>& arguments, const ToolContext& context) {
  if (arguments.size() > 1) {
    throw UsageError("help takes at most one command name");
  }
  if (arguments.empty()) {
    printOverview(context.out);
    return 0;
  }
  const Command* command = findCommand(arguments[0]);
  if (command == nullptr) {
    throw UsageError("no command named \"" + arguments[0] + "\" (see zav-host --help)");
  }
  printHelp(*command, context.out);
  return 0;
}

// One line, whatever the message holds.
void report(std::FILE* err, std::string message) {
  // Newlines become spaces so that each error takes exactly one line.
  std::replace(message.begin(), message.end(), '\n', ' ');
  // Paths and names in a message are the user's or a module's bytes: control
  // characters in them must not reach the terminal.
  std::fprintf(err, "zav-host: %s\n", printable(message).c_str());
}

// Runs the step; an exception becomes one line and exit code 2 (a mistake in
// the call) or 1. Output that could not be written fails the command.
int reported(const ToolContext& context, const std::function<int()>& step) {
  try {
    const int code = step();
    // Cleared so that only an errno set by the flush is appended to the message.
    errno = 0;
    // A step that returned its code still fails with code 1 when its output could not be flushed
    // or hit a write error.
    if (std::fflush(context.out) != 0 || std::ferror(context.out) != 0) {
      throw ToolError(std::string("cannot write the output") +
                      (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return code;
  } catch (const UsageError& error) {
    report(context.err, error.what());
    return 2;
  } catch (const std::exception& error) {
    report(context.err, error.what());
    return 1;
  }
}

int dispatch(const std::vector<std::string>& arguments, const ToolContext& context) {
  if (arguments.empty()) {
    throw UsageError("no command given (see zav-host --help)");
  }
  const std::string& name = arguments[0];
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  // The help forms are recognised only as the first argument; "help NAME" passes NAME on to
  // runHelp.
  if (name == "--help" || name == "-h" || name == "help") {
    return runHelp(rest, context);
  }
  const Command* command = findCommand(name);
  if (command == nullptr) {
    throw UsageError("unknown command \"" + name + "\" (see zav-host --help)");
  }
  const CommandLine line = parseCommandLine(name, rest, command->options);
  // A --help among a command's arguments prints its help instead of running it.
  if (line.help) {
    printHelp(*command, context.out);
    return 0;
  }
  if (command->runsModules) {
    // The guard's child reports its own errors; its parent only what a
    // module did to the child.
    return runGuarded(
        [&] { return reported(context, [&] { return command->run(line, context); }); },
        context.err);
  }
  // Here exceptions go up to runTool's reported.
  return command->run(line, context);
}

} // namespace

// More than one positional throws a UsageError naming the second one. When none is given and none
// is required, the result is an empty string.
std::string onlyPositional(const std::string& command, const CommandLine& line,
                           const std::string& what, bool required) {
  if (line.positionals.size() > 1) {
    throw UsageError(command + " takes one " + what + ", not also \"" + line.positionals[1] +
                     "\" (see zav-host " + command + " --help)");
  }
  if (line.positionals.empty()) {
    if (required) {
      throw UsageError(command + " needs " + what + " (see zav-host " + command + " --help)");
    }
    return "";
  }
  return line.positionals[0];
}

int runTool(const std::vector<std::string>& arguments, const ToolContext& context) {
  return reported(context, [&] { return dispatch(arguments, context); });
}

} // namespace zav::tool
