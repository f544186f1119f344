// zav-host validate: checks module libraries against the host interface
// (host/validator.h does the work).
#include <cerrno>
#include <cstdlib>
#include <string>

#include "host/tool/commands.h"
#include "host/tool/pin_value.h"
#include "host/validator.h"
#include "host/value_kinds.h"

namespace zav::tool {
namespace {

// The upper bound on --time-limit, in seconds; parseInteger also enforces a lower bound of 1,
// which matches the "1 to 3600" in the help text.
constexpr std::int64_t kLongestTimeLimitSeconds = 3600;

// Reads the text as a base-10 unsigned 64-bit seed. It refuses empty text, a first character that
// is not a digit (so "+5" and " 7" fail), trailing characters such as "42x", and values past the
// range.
std::uint64_t parseSeed(const std::string& text) {
  char* end = nullptr;
  // strtoull sets errno only on overflow, so it is cleared first; a stale ERANGE left from earlier
  // would otherwise refuse a good seed.
  errno = 0;
  const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
  // strtoull skips white space and takes a minus sign: " -1" would wrap.
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno == ERANGE) {
    throw UsageError("--seed takes a whole number, not \"" + text + "\"");
  }
  return seed;
}

// Validates each positional file in turn and counts the reports that did not pass. It throws
// ToolError with that count, so 0 comes back only when every file passed.
int runValidate(const CommandLine& line, const ToolContext& context) {
  if (line.positionals.empty()) {
    throw UsageError("validate needs FILE.sem (see zav-host validate --help)");
  }
  host::ValidationOptions options;
  options.shown = printable; // a name or a path may hold a terminal's control sequences
  // Without --seed, options.seed stays empty, and validateModule draws a fresh seed for each file.
  if (const auto seed = line.option("seed")) {
    options.seed = parseSeed(*seed);
  }
  if (const auto kind = line.option("kind")) {
    // An unknown class is refused here, before any library is loaded.
    if (host::valueKindOfClass(*kind) == nullptr) {
      throw UsageError("--kind: \"" + *kind + "\" is no kind class zav-host knows");
    }
    options.kindClass = *kind;
  }
  if (const auto limit = line.option("time-limit")) {
    options.timeLimitSeconds = parseInteger("--time-limit", *limit, 1, kLongestTimeLimitSeconds);
  }
  std::size_t failed = 0;
  for (const std::string& file : line.positionals) {
    // Printed as each check ends: a stop later in the run keeps what is known.
    const host::ValidationReport report = host::validateModule(file, options, context.out);
    // A library that failed to load also counts as failed, because passed() needs a module name.
    failed += report.passed() ? 0 : 1;
  }
  if (failed > 0) {
    throw ToolError(std::to_string(failed) + " of " + std::to_string(line.positionals.size()) +
                    " module libraries failed validation");
  }
  return 0;
}

} // namespace

// Built once, on the first call, as a function-local static; the time-limit help takes its default
// from ValidationOptions.
const Command& validateCommand() {
  static const Command command{
      "validate",
      "FILE.sem... [options]",
      "check module libraries against the host interface, as a hostile host",
      "\nLoads each library and checks its exports and properties, its pin table, a\n"
      "thousand instances, operation codes and pins out of range, hostile list texts,\n"
      "glides that must complete (with and without re-entrant reports), random\n"
      "pin values and texts, and a hostile host that answers every call as it likes\n"
      "and acts from inside them; a call on a record after its object's close fails.\n"
      "Loading, getModuleProperties and each check run in a child process: a module\n"
      "that crashes, calls exit or takes longer than the time limit fails that step.\n"
      "Prints one line per check as it ends; a failing random check prints how to\n"
      "replay it. Exit code 1 when any check of any library fails.\n\n"
      "example:\n  zav-host validate build/native/modules/*.sem",
      {{"seed", "N", "seed of the random checks, to replay a run (default: a fresh one)"},
       {"kind", "CLASS",
        "the kind class (RampFloat, ...) to judge a module by whose name is no deliverable's"},
       {"time-limit", "S",
        "seconds loading a library, or one check, may take (1 to 3600, default " +
            std::to_string(host::ValidationOptions::kDefaultTimeLimitSeconds) + ")"}},
      &runValidate};
  return command;
}

} // namespace zav::tool
