// zav-host demo: one glide of each shipped deliverable built beside the tool.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/tool/commands.h"
#include "host/tool/glide_session.h"
#include "host/tool/live_view.h"
#include "host/tool/module_guard.h"
#include "modules/deliverables.h"

namespace zav::tool {
namespace {

// The tool lives in build/<preset>/host, the modules in build/<preset>/modules.
std::filesystem::path defaultModuleDir(const std::string& programPath) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    self = std::filesystem::absolute(programPath, error);
  }
  return self.parent_path().parent_path() / "modules";
}

// The curve a Curve module's demo glide takes: Ease In-Out, the one that
// differs most to the eye from the straight line.
constexpr std::int32_t kDemoCurve = 3;

// The default glide of the module's kind, on a Curve module with the demo's
// curve; a ToolError when it fails.
void glideOnce(const std::filesystem::path& path, const GlideSettings& timing,
               const ToolContext& context) {
  GlideSession session(path.string());
  const bool list = session.form() == ValueForm::List;
  session.initialise(list ? std::optional<std::string>(kDefaultListText) : std::nullopt);
  GlideSettings settings = timing;
  settings.from = defaultFrom(session.form(), session.valueItems());
  settings.to = defaultTo(session.form(), session.valueItems());
  if (session.hasCurvePin()) {
    settings.curve = kDemoCurve;
  }
  LiveView view(context.out, isTerminal(context.out));
  const GlideTrace trace = session.run(settings, view);
  if (const std::string failure = glideFailure(trace); !failure.empty()) {
    throw ToolError(path.filename().string() + ": " + failure);
  }
}

int runDemo(const CommandLine& line, const ToolContext& context) {
  const std::string given = onlyPositional("demo", line, "DIR", false);
  const std::filesystem::path dir =
      given.empty() ? defaultModuleDir(context.programPath) : std::filesystem::path(given);
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    throw ToolError(
        "no module directory " + dir.string() +
        (given.empty() ? " beside zav-host: build the modules first (scripts/demo)" : ""));
  }
  GlideSettings timing;
  timing.morphTimeMs = 400;
  timing.tickMs = 20;
  if (const auto morph = line.option("morph")) {
    timing.morphTimeMs = parseInteger("--morph", *morph, 0, kLongestMorphMs);
  }
  if (const auto tick = line.option("tick")) {
    timing.tickMs = parseInteger("--tick", *tick, 1, kLongestTickMs);
  }
  int found = 0;
  int failed = 0;
  bool printed = false;
  bool afterGlide = false;
  for (const manifest::Deliverable& deliverable : manifest::kDeliverables) {
    if (!deliverable.shipped) {
      continue;
    }
    const char* file = deliverable.file;
    const std::filesystem::path path = dir / file;
    const bool built = std::filesystem::exists(path, error);
    // A blank line sets each glide apart from what comes before and after it.
    if (printed && (built || afterGlide)) {
      std::fputc('\n', context.out);
    }
    printed = true;
    afterGlide = built;
    if (!built) {
      std::fprintf(context.out, "%s: not built yet, skipped\n", file);
      continue;
    }
    ++found;
    // Each module guarded on its own: one that crashes, exits or blocks is
    // reported, and the demo goes on with the next.
    const int code = runGuarded(
        [&] {
          try {
            glideOnce(path, timing, context);
            return 0;
          } catch (const std::exception& failure) {
            std::fflush(context.out);
            std::fprintf(context.err, "zav-host: %s\n", failure.what());
            return 1;
          }
        },
        context.err);
    failed += code != 0 ? 1 : 0;
  }
  if (found == 0) {
    throw ToolError("no zav_ramp_*.sem module in " + dir.string());
  }
  return failed == 0 ? 0 : 1;
}

} // namespace

const Command& demoCommand() {
  static const Command command{
      "demo",
      "[DIR] [options]",
      "glide a value through each of the shipped deliverables",
      "\nLooks for each shipped module library (zav_ramp_*.sem) in DIR (by default\n"
      "the modules built beside zav-host, build/<preset>/modules) and glides its\n"
      "default values: 0 to 10, false to true, \"hello\" to \"world\", Off to Max.\n"
      "A deliverable not built yet is reported as skipped.\n\n"
      "example:\n  zav-host demo build/native/modules --morph 1000",
      {
          {"morph", "MS", "Morph Time of each glide, 0 to 60000 ms (default 400)"},
          {"tick", "MS",
           "the ticker changes the Ticker pin this often, 1 to 60000 ms (default 20)"},
      },
      &runDemo,
      false}; // each glide runs guarded by itself
  return command;
}

} // namespace zav::tool
