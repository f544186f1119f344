// The module validator: loads a module library as a host does and checks it
// against the binary interface, as a hostile host would: exports and
// properties, its kind (from its module name, host/value_kinds.h), the pin
// table, a thousand instances, every dispatcher with codes it does not know,
// random pin values and texts, list texts that are unterminated, overlong or
// not valid UTF-16, re-entrant reports, and glides that must complete.
//
// It runs on the module's own clock (real time, no hook), so its glide checks
// need no exact timing: a Morph Time of 0 or less lets the first late tick
// finish a glide, and real waits are short and bounded in count.
//
// Where the platform allows, loading the library, reading its properties and
// each check run in a child process with a time limit, so that a module that
// crashes, calls exit or blocks (or a sanitizer that stops it) fails that step
// alone; the validator itself never runs module code then.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zav::host {

struct ValidationOptions {
  // The kind class (host/value_kinds.h) to judge the module by, when its name
  // is no deliverable's of the manifest (a fixture built on a kind, say);
  // empty: the kind its name gives.
  std::string kindClass;
  // The seed of the random checks; none: a fresh one, printed for replay.
  std::optional<std::uint64_t> seed;
  int instanceCount = 1000;
  int randomActions = 20000;
  int hostileActions = 5000;
  // A call a module makes on a record after the host closed that object
  // fails the check it happens in.
  bool callsAfterCloseAreFaults = true;
  // Run loading and each check in a child process (POSIX only).
  bool isolate = true;
  // The seconds loading the library, or one check, may take in its child
  // process before it is stopped and fails.
  int timeLimitSeconds = kDefaultTimeLimitSeconds;
  static constexpr int kDefaultTimeLimitSeconds = 30;
  // How file names, module names and details are printed: the tool escapes
  // the bytes a terminal would act on. None: as they are.
  std::function<std::string(const std::string&)> shown;
};

struct CheckResult {
  std::string name;
  bool passed = false;
  std::string detail;                // the first faults found, or what was checked
  std::optional<std::uint64_t> seed; // for random checks: replay with --seed
};

struct ValidationReport {
  std::string path;
  std::string moduleName; // empty when the library did not load
  // The kind class the call named (ValidationOptions::kindClass) and its
  // time limit, which a replay names again; empty: none.
  std::string kindClass;
  int timeLimitSeconds = ValidationOptions::kDefaultTimeLimitSeconds;
  std::vector<CheckResult> checks;

  bool passed() const;
};

// Validates the library. With `live`, the report is printed there as it
// comes, as printReport prints it, each line flushed at once: a run that is
// stopped later loses nothing already known.
ValidationReport validateModule(const std::string& path, const ValidationOptions& options,
                                std::FILE* live = nullptr);

// One line per check ("PASS"/"FAIL", its name, its detail), a summary line,
// and, when a random check failed, the command that replays the run, its
// words quoted for bash.
void printReport(const ValidationReport& report, std::FILE* out,
                 const std::function<std::string(const std::string&)>& shown = {});

} // namespace zav::host
