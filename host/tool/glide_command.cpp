// zav-host glide: one glide of a module on the real clock, shown as it runs and
// written as CSV or SVG on request.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "host/tool/commands.h"
#include "host/tool/glide_session.h"
#include "host/tool/live_view.h"
#include "host/tool/module_guard.h"
#include "host/tool/output_file.h"
#include "host/tool/trace_csv.h"
#include "host/tool/trace_svg.h"
#include "host/value_kinds.h"

namespace zav::tool {
namespace {

// A trace keeps at most this many bytes of texts.
constexpr double kMostTraceTextBytes = 512.0 * 1024 * 1024;

Side parseSide(const std::optional<std::string>& text) {
  if (!text || *text == "left") {
    return Side::Left;
  }
  if (*text == "right") {
    return Side::Right;
  }
  throw UsageError("--side: \"" + printable(*text) + "\" is neither left nor right");
}

// A character device such as /dev/null, which every output may write.
bool isDevice(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_character_file(path, error);
}

// The outputs asked for, each refused when it names the module or the other.
void refuseClashes(const std::string& module, const std::optional<std::string>& csv,
                   const std::optional<std::string>& svg) {
  for (const auto& [option, path] : {std::pair{"--csv", csv}, std::pair{"--svg", svg}}) {
    if (path && path->empty()) {
      throw UsageError(std::string(option) + " needs a file name");
    }
    if (path && sameFile(*path, module)) {
      throw UsageError(std::string(option) + " " + printable(*path) +
                       " names the module file itself; it would be overwritten");
    }
  }
  // Two devices (/dev/null twice) are written in place, one after the other.
  if (csv && svg && sameFile(*csv, *svg) && !isDevice(*csv)) {
    throw UsageError("--csv and --svg name the same file " + printable(*csv));
  }
}

// Opened before the module is loaded, so that a path that cannot be written
// fails before the wait rather than after it, and a relative path is resolved
// before the module can change the working directory; committed after it.
std::unique_ptr<OutputFile> openOutput(const std::optional<std::string>& path) {
  return path ? std::make_unique<OutputFile>(*path) : nullptr;
}

// The list value as the module keeps it: an item of the list, by its 16-bit
// value. A value that is no item is a request the module cannot follow.
PinValue listItemOnly(const std::string& what, PinValue value, const ListItems& items) {
  const int position = positionOfValue(items, value.whole);
  if (position < 0) {
    std::string names;
    for (const ListItem& item : items) {
      names +=
          (names.empty() ? "" : ", ") + printable(item.name) + " " + std::to_string(item.value);
    }
    throw UsageError(what + ": " + std::to_string(value.whole) + " is no item of the list (" +
                     names + ")");
  }
  value.whole = items[static_cast<std::size_t>(position)].value;
  return value;
}

void refuseModeThatIsNone(const std::string& option, std::int32_t mode, const ListItems& modes) {
  if (positionOfValue(modes, mode) < 0 || mode < 0 || mode > 4) {
    throw UsageError(option + ": " + std::to_string(mode) +
                     " is no passing mode of the module (0 to 4)");
  }
}

// A curve for pin 5, a number or an item of its list: refused for a module
// without the pin and for a value that is no item of it.
std::int32_t parseCurve(const std::string& option, const std::string& text,
                        const GlideSession& session) {
  if (!session.hasCurvePin()) {
    throw UsageError(option + ": the module \"" + printable(session.moduleName()) +
                     "\" has no Curve pin; only the Curve modules take a curve");
  }
  // The module's own list: Exponential (4) only where the module lists it.
  const std::int32_t curves = host::curveCountOf(session.moduleName());
  const std::int32_t curve = parseValue(option, ValueForm::List, text, session.curveItems()).whole;
  if (curve < 0 || curve >= curves) {
    throw UsageError(option + ": " + std::to_string(curve) + " is no curve of the module (0 to " +
                     std::to_string(curves - 1) + ")");
  }
  return curve;
}

// A request the module cannot follow, refused before the glide with the reason.
void refuseWhatTheModuleCannotDo(const GlideSettings& settings, const ListItems& modes,
                                 ValueForm form, const ListItems& items) {
  const std::int32_t mode = settings.mode.value_or(defaultModeFor(settings.source));
  refuseModeThatIsNone("--mode", mode, modes);
  if (!sourceChangeIsFollowed(settings.source, mode)) {
    const std::string source = sideName(settings.source);
    throw UsageError("in passing mode " + std::to_string(mode) + " \"" +
                     printable(itemName(PinValue{ValueForm::List, 0.0f, mode, {}}, modes)) +
                     "\" the module ignores changes of the " + source + " side: use --side " +
                     sideName(otherSide(settings.source)) + " or another --mode");
  }
  if (sameValue(settings.from, settings.to)) {
    throw UsageError("--to: the " + std::string(sideName(otherSide(settings.source))) +
                     " side starts at " + shortValue(settings.to, items) +
                     " already (--from): there is nothing to glide");
  }
  if (form == ValueForm::Text) {
    // Every tick step of the glide keeps the destination's text in the trace;
    // a change may make the glide longer (a longer Morph Time from its time
    // on) or its texts longer.
    std::size_t longest = std::max(settings.from.text.size(), settings.to.text.size());
    std::int64_t longestMs = std::max(settings.morphTimeMs, 0);
    if (const auto& change = settings.change) {
      longest = std::max(longest, change->value.text.size());
      if (change->target == MidGlideChange::Target::MorphTime) {
        longestMs = std::max<std::int64_t>(longestMs, change->atMs + std::max(change->number, 0));
      }
    }
    const std::int64_t steps = longestMs / settings.tickMs + 2;
    if (static_cast<double>(longest) * static_cast<double>(steps) > kMostTraceTextBytes) {
      const std::string glide =
          longestMs > settings.morphTimeMs
              ? "the change at " + std::to_string(settings.change->atMs) + " ms (--change)"
              : "--morph " + std::to_string(settings.morphTimeMs);
      throw UsageError(glide + " with --tick " + std::to_string(settings.tickMs) + " takes up to " +
                       std::to_string(steps) + " steps of a " + std::to_string(longest) +
                       "-byte text, more than the trace keeps: give a longer --tick");
    }
  }
}

// "400:right=5": at 400 ms the right side becomes 5. WHAT is left, right,
// morph (Morph Time, ms), mode (a number or an item of the Passing Mode list)
// or curve (Curve modules: a number or an item of the Curve list).
MidGlideChange parseChange(const std::string& text, const GlideSession& session,
                           const ListItems& items) {
  const std::size_t colon = text.find(':');
  const std::size_t equals = text.find('=', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || equals == std::string::npos) {
    throw UsageError("--change: \"" + printable(text) +
                     "\" is not MS:WHAT=VALUE, e.g. 400:right=5");
  }
  MidGlideChange change;
  change.atMs = parseInteger("--change", text.substr(0, colon), 0, kLongestMorphMs);
  const std::string what = text.substr(colon + 1, equals - colon - 1);
  const std::string value = text.substr(equals + 1);
  using Target = MidGlideChange::Target;
  if (what == "left" || what == "right") {
    change.target = what == "left" ? Target::Left : Target::Right;
    change.value = parseValue("--change", session.form(), value, items);
  } else if (what == "morph") {
    change.target = Target::MorphTime;
    change.number = parseInteger("--change", value, kShortestMorphMs, kLongestMorphMs);
  } else if (what == "mode") {
    change.target = Target::PassingMode;
    change.number = parseValue("--change", ValueForm::List, value, session.modeItems()).whole;
    refuseModeThatIsNone("--change", change.number, session.modeItems());
  } else if (what == "curve") {
    change.target = Target::Curve;
    change.number = parseCurve("--change", value, session);
  } else {
    throw UsageError("--change: \"" + printable(what) +
                     "\" is none of left, right, morph, mode and curve");
  }
  return change;
}

int runGlide(const CommandLine& line, const ToolContext& context) {
  const std::string path = onlyPositional("glide", line, "FILE.sem", true);
  GlideSettings settings;
  settings.source = parseSide(line.option("side"));
  if (const auto morph = line.option("morph")) {
    settings.morphTimeMs = parseInteger("--morph", *morph, kShortestMorphMs, kLongestMorphMs);
  }
  if (const auto tick = line.option("tick")) {
    settings.tickMs = parseInteger("--tick", *tick, 1, kLongestTickMs);
  }
  const std::optional<std::string> csvPath = line.option("csv");
  const std::optional<std::string> svgPath = line.option("svg");
  refuseClashes(path, csvPath, svgPath);
  const std::optional<std::string> listText = line.option("list");

  // Before any module code runs: a module that changes the working directory
  // sends no output elsewhere.
  const auto csvFile = openOutput(csvPath);
  const auto svgFile = openOutput(svgPath);
  GlideSession session(path, line.flag("virtual-clock"));
  if (listText && session.form() != ValueForm::List) {
    throw UsageError(std::string("--list is for list modules; ") + path + " glides " +
                     formName(session.form()) + " values");
  }
  session.initialise(session.form() == ValueForm::List ? listText.value_or(kDefaultListText)
                                                       : listText);
  const ListItems items = session.valueItems();
  const auto from = line.option("from");
  const auto to = line.option("to");
  settings.from = from ? parseValue("--from", session.form(), *from, items)
                       : defaultFrom(session.form(), items);
  settings.to =
      to ? parseValue("--to", session.form(), *to, items) : defaultTo(session.form(), items);
  if (session.form() == ValueForm::List) {
    settings.from = listItemOnly("--from", settings.from, items);
    settings.to = listItemOnly("--to", settings.to, items);
  }
  if (const auto mode = line.option("mode")) {
    settings.mode = parseValue("--mode", ValueForm::List, *mode, session.modeItems()).whole;
  }
  if (const auto curve = line.option("curve")) {
    settings.curve = parseCurve("--curve", *curve, session);
  }
  if (const auto change = line.option("change")) {
    settings.change = parseChange(*change, session, items);
  }
  refuseWhatTheModuleCannotDo(settings, session.modeItems(), session.form(), items);

  LiveView view(context.out, isTerminal(context.out));
  const GlideTrace trace = session.run(settings, view);
  // The plot and the rows only when asked for, and only a whole file replaces
  // an old one.
  // The module's code still runs as its instance closes and its library
  // unloads: a report of what it does then says what was done before it.
  std::string done = "the glide had ended";
  std::optional<std::string> written; // an output put in place before one that failed
  try {
    if (csvFile) {
      csvFile->commit(traceCsv(trace));
      done += "; " + *csvPath + " was written";
      written = csvPath;
    }
    if (svgFile) {
      svgFile->commit(traceSvg(trace));
      done += "; " + *svgPath + " was written";
    }
  } catch (const ToolError& error) {
    guardDone(done + "; " + error.what());
    if (!written) {
      throw;
    }
    throw ToolError(std::string(error.what()) + " (" + *written + " was written)");
  }
  guardDone(done);
  if (const std::string failure = glideFailure(trace); !failure.empty()) {
    throw ToolError(failure);
  }
  if (settings.change && !trace.change) {
    std::fprintf(context.err,
                 "zav-host: the glide ended after %lld ms, before the change at %lld ms, which "
                 "was not made\n",
                 static_cast<long long>(trace.samples.back().timeMs),
                 static_cast<long long>(settings.change->atMs));
  }
  return 0;
}

} // namespace

const Command& glideCommand() {
  static const Command command{
      "glide",
      "FILE.sem [options]",
      "glide a value through a module on the real clock and show it",
      "\nMakes one instance of the module (both objects through makeModule), opens its\n"
      "audio side and initialises it as new. Then it sets Morph Time and the passing\n"
      "mode, shows the start value on the destination side, sets the source side to\n"
      "the target and lets the ticker change the Ticker pin until the module writes 0\n"
      "to it. On a terminal the destination's value is shown live with a bar of the\n"
      "Morph Time; otherwise one row per tick: milliseconds since the source changed,\n"
      "and the destination's value.\n\n"
      "Values are read by the kind of the module's value pins: float (2.5, -1e3),\n"
      "int (42), bool (true, false, 1, 0), text (any), list item (its name or its\n"
      "value). Defaults: 0 to 10, false to true, \"hello\" to \"world\", the first list\n"
      "item to the last.\n\n"
      "A request the module cannot follow is refused before the glide (exit code 2):\n"
      "a mode that ignores the side set, a start value that is the target already, a\n"
      "list value that is no item. A list text is read as the list module reads it:\n"
      "its first 999 bytes. A glide succeeds only when both sides end where the\n"
      "module ends it: on the target, or where the user guide's tables say.\n\n"
      "examples:\n"
      "  zav-host glide build/native/modules/zav_ramp_gf.sem --morph 500 --to 3.5\n"
      "  zav-host glide zav_ramp_gf.sem --side right --from 10 --to -10 --svg glide.svg\n"
      "  zav-host glide zav_ramp_gl.sem --list \"Off,Low,High\" --to High --csv glide.csv\n"
      "  zav-host glide zav_ramp_cf.sem --curve \"Ease Out\" --to 10",
      {
          {"from", "VALUE", "the destination's start value"},
          {"to", "VALUE", "the value the source side is set to"},
          {"side", "left|right", "the side set to the target (default left); the other glides"},
          {"mode", "N",
           "passing mode, a number or an item such as \"L<+>R\" (default: the"
           " source glides, 0 \"L+>R\" for left, 2 \"L<+R\" for right)"},
          {"curve", "N",
           "Curve modules: the glide's curve, a number or an item such as \"Ease Out\""
           " (default 0 \"Linear\")"},
          {"morph", "MS", "Morph Time in milliseconds, -60000 to 60000 (default 1000)"},
          {"tick", "MS",
           "the ticker changes the Ticker pin this often, 1 to 60000 ms (default 10)"},
          {"list", "ITEMS",
           "list modules: the item list for pin 3, e.g. \"Off,Low,High\" (default "
           "\"Off,Low,Medium,High,Max\")"},
          {"change", "MS:WHAT=VALUE",
           "while the glide runs, MS ms after the source changed, set WHAT (left, right,"
           " morph, mode or curve) to VALUE, e.g. 400:right=5 or 500:mode=L<+R; a new"
           " curve applies from the next glide"},
          {"csv", "FILE",
           "write the trace as CSV: time_ms and the destination's value (the file is"
           " replaced only when the glide has run)"},
          {"svg", "FILE", "write the trace as an SVG plot (replaced likewise)"},
          {"virtual-clock", "",
           "run the module and the ticker on virtual time: the glide takes no time and"
           " every run gives the same trace"},
      },
      &runGlide,
      true};
  return command;
}

} // namespace zav::tool
