#include "host/tool/glide_session.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "host/module_clock.h"
#include "host/ramp_pins.h"
#include "host/run_loop.h"
#include "host/tool/command_line.h"
#include "host/tool/module_guard.h"

namespace zav::tool {
namespace {

namespace ramp_pin = host::ramp_pin;

// A ramp module's kind, from its name, and its pins: Ticker and Morph Time
// ints, two value pins of its kind, the Passing Mode a list.
ValueForm checkRampPins(const ModuleFile& module, const std::vector<host::PinCell>& pins) {
  const std::string& path = module.path;
  const host::ValueKind* kind = host::valueKindOfModule(module.name);
  if (kind == nullptr) {
    throw ToolError(path + ": the module \"" + printable(module.name) +
                    "\" is no deliverable of this build: zav-host does not know its kind");
  }
  const std::string notRamp = path + " is not a ramp module: ";
  if (pins.size() < ramp_pin::kCount) {
    throw ToolError(notRamp + "it declares " + std::to_string(pins.size()) + " pins, not 5");
  }
  if (pins[ramp_pin::kTicker].type != PinDataType::Int ||
      pins[ramp_pin::kMorphTime].type != PinDataType::Int ||
      pins[ramp_pin::kPassingMode].type != PinDataType::List) {
    throw ToolError(notRamp + "pins 0, 1 and 4 are not Ticker, Morph Time and Passing Mode");
  }
  for (const std::int32_t side : {ramp_pin::kLeft, ramp_pin::kRight}) {
    if (pins[static_cast<std::size_t>(side)].type != kind->pinType) {
      throw ToolError(notRamp + "pin " + std::to_string(side) + " carries no " +
                      std::string(kind->name) + " values, which its kind " +
                      std::string(kind->kindClass) + " glides");
    }
  }
  if (host::hasCurvePin(module.name) &&
      (pins.size() <= ramp_pin::kCurve || pins[ramp_pin::kCurve].type != PinDataType::List)) {
    throw ToolError(path + " is not the Curve module its name says: pin 5 is no Curve list");
  }
  return kind->form;
}

void storePin(host::PinCell& cell, const PinValue& value) {
  switch (value.form) {
  case ValueForm::Float:
    cell.setFloat(value.number);
    break;
  case ValueForm::Text:
    cell.text = value.text;
    break;
  case ValueForm::Bool:
    cell.setInt(value.truth() ? 1 : 0);
    break;
  default:
    cell.setInt(value.whole);
    break;
  }
}

} // namespace

PinValue defaultFrom(ValueForm form, const ListItems& items) {
  PinValue value{form, 0.0f, 0, {}};
  if (form == ValueForm::Text) {
    value.text = "hello";
  } else if (form == ValueForm::List && !items.empty()) {
    value.whole = items.front().value;
  }
  return value;
}

PinValue defaultTo(ValueForm form, const ListItems& items) {
  PinValue value{form, 10.0f, 10, {}};
  if (form == ValueForm::Bool) {
    value.whole = 1;
  } else if (form == ValueForm::Text) {
    value.text = "world";
  } else if (form == ValueForm::List) {
    value.whole = items.empty() ? 0 : items.back().value;
  }
  return value;
}

PinValue whereGlideEnds(PinValue value, const ListItems& items, ChangeAction action) {
  if (value.form == ValueForm::Int) {
    const double rounded = static_cast<float>(value.whole);
    value.whole = rounded >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max()
                                          : static_cast<std::int32_t>(rounded);
  } else if (value.form == ValueForm::List && !items.empty()) {
    int position = positionOfValue(items, value.whole);
    if (position < 0) {
      // A pass makes the value the glide's aim as a place in the list; a
      // glide start looks for an item with the value, and finds none.
      const int last = static_cast<int>(items.size()) - 1;
      position = action == ChangeAction::Passes
                     ? std::clamp<int>(static_cast<std::int16_t>(value.whole), 0, last)
                     : 0;
    }
    value.whole = items[static_cast<std::size_t>(position)].value;
  }
  return value;
}

namespace {

// Where the module ends the glide of the trace: where a change of a side made
// during it ends, when the mode glides or passes that change; otherwise where
// the glide toward the target ends. A target passed at once, with no glide
// running, stays as it is.
PinValue expectedEnd(const GlideTrace& trace) {
  if (trace.end == GlideEnd::PassedAtOnce) {
    return trace.to;
  }
  if (trace.change && (trace.change->target == MidGlideChange::Target::Left ||
                       trace.change->target == MidGlideChange::Target::Right)) {
    const Side side =
        trace.change->target == MidGlideChange::Target::Left ? Side::Left : Side::Right;
    if (const ChangeAction action = changeAction(side, trace.mode);
        action != ChangeAction::Ignored) {
      return whereGlideEnds(trace.change->value, trace.items, action);
    }
  }
  return whereGlideEnds(trace.to, trace.items, ChangeAction::Glides);
}

} // namespace

std::string glideFailure(const GlideTrace& trace) {
  const std::string destination = sideName(otherSide(trace.source));
  const std::string shown = shortValue(trace.samples.back().value, trace.items);
  const std::string mode = modeDescription(trace);
  const PinValue expected = expectedEnd(trace);
  const bool onTarget =
      sameValue(trace.samples.back().value, expected) && sameValue(trace.sourceAtEnd, expected);
  switch (trace.end) {
  case GlideEnd::Finished:
  case GlideEnd::PassedAtOnce:
    if (onTarget) {
      return "";
    }
    return std::string(trace.end == GlideEnd::Finished ? "the glide finished"
                                                       : "the change passed") +
           " off the target " + shortValue(expected, trace.items) + ": the " + destination +
           " side shows " + shown + ", the " + sideName(trace.source) + " side " +
           shortValue(trace.sourceAtEnd, trace.items);
  case GlideEnd::NotStarted:
    return "no glide: after the " + std::string(sideName(trace.source)) +
           " side changed, the module started none and the " + destination + " side shows " +
           shown + " (" + mode + ")";
  case GlideEnd::TimedOut:
    return "the glide did not end: within " +
           std::to_string(safetyTimeoutMs(trace.morphTimeMs, trace.tickMs, trace.change)) +
           " ms (Morph Time " + std::to_string(trace.morphTimeMs) + " ms, a tick every " +
           std::to_string(trace.tickMs) + " ms) the module never wrote 0 to its Ticker pin; the " +
           destination + " side shows " + shown;
  }
  return "";
}

std::int32_t defaultModeFor(Side source) { return source == Side::Left ? 0 : 2; }

ChangeAction changeAction(Side side, std::int32_t mode) {
  const std::int32_t passes = side == Side::Left ? 3 : 1;
  const std::int32_t ignores = side == Side::Left ? 2 : 0;
  if (mode < 0 || mode > 4 || mode == ignores) {
    return ChangeAction::Ignored;
  }
  return mode == passes ? ChangeAction::Passes : ChangeAction::Glides;
}

bool sourceChangeIsFollowed(Side source, std::int32_t mode) {
  return changeAction(source, mode) != ChangeAction::Ignored;
}

std::int64_t safetyTimeoutMs(std::int32_t morphTimeMs, std::int32_t tickMs,
                             const std::optional<MidGlideChange>& change) {
  std::int64_t changedAtMs = 0;
  if (change) {
    changedAtMs = change->atMs;
    if (change->target == MidGlideChange::Target::MorphTime) {
      morphTimeMs = std::max(morphTimeMs, change->number);
    }
  }
  return changedAtMs +
         2 * (static_cast<std::int64_t>(std::max(morphTimeMs, 0)) + std::max(tickMs, 0)) + 5000;
}

void SessionClock::waitUntil(std::int64_t ms) {
  if (isVirtual) {
    simulated.set(std::max(ms, simulated.nowMs()));
  } else {
    real.sleepUntil(ms);
  }
}

GlideSession::GlideSession(const std::string& path, bool virtualClock)
    : module(openModuleFile(path)), clock(virtualClock) {
  if (std::string error; virtualClock && !host::putModuleOnClock(*module.library, clock, error)) {
    throw ToolError(path + ": " + error);
  }
  host.options.logCalls = false;
  guardPhase(kModuleStepSeconds, "making an instance of " + path);
  instance = host.create(*module.library);
  if (instance == nullptr) {
    throw ToolError(path + " made no module instance: makeModule returned null");
  }
  valueForm = checkRampPins(module, instance->pins);
  curvePin = host::hasCurvePin(module.name);
  host.sendAudio(*instance, audio_op::kOpen);
}

GlideSession::~GlideSession() {
  guardPhase(kModuleStepSeconds, "closing " + module.path);
  host::takeModulesOffClock(clock);
}

void GlideSession::initialise(const std::optional<std::string>& listText) {
  guardPhase(kModuleStepSeconds, "initialising " + module.path);
  if (listText) {
    host.setListText(*instance, pinOfSide(Side::Right), host::widen(*listText));
  }
  host.initialise(*instance, false);
}

ListItems GlideSession::valueItems() const {
  return parseListText(host::narrow(instance->pins[pinOfSide(Side::Right)].listText));
}

ListItems GlideSession::modeItems() const {
  return parseListText(host::narrow(instance->pins[ramp_pin::kPassingMode].listText));
}

ListItems GlideSession::curveItems() const {
  return curvePin ? parseListText(host::narrow(instance->pins[ramp_pin::kCurve].listText))
                  : ListItems{};
}

std::string GlideSession::makeChange(const MidGlideChange& change, const GlideTrace& trace) {
  using Target = MidGlideChange::Target;
  switch (change.target) {
  case Target::MorphTime:
    host.setInt(*instance, ramp_pin::kMorphTime, change.number);
    return "Morph Time set to " + std::to_string(change.number) + " ms";
  case Target::PassingMode: {
    host.setInt(*instance, ramp_pin::kPassingMode, change.number);
    const std::string name =
        itemName(PinValue{ValueForm::List, 0.0f, change.number, {}}, modeItems());
    return "passing mode set to " + std::to_string(change.number) +
           (name.empty() ? "" : " \"" + printable(name) + "\"");
  }
  case Target::Curve: {
    host.setInt(*instance, ramp_pin::kCurve, change.number);
    const std::string name =
        itemName(PinValue{ValueForm::List, 0.0f, change.number, {}}, curveItems());
    return "curve set to " + std::to_string(change.number) + " \"" + printable(name) +
           "\" (from the next glide)";
  }
  default: {
    const Side side = change.target == Target::Left ? Side::Left : Side::Right;
    // A glide start writes the Morph Time to the Ticker pin; a pass does not.
    startedGlide = false;
    host.observer = [&](host::Instance&, const host::HostCall& call) {
      if (call.operation == gui_host_op::kSetPinValue && call.a == ramp_pin::kTicker) {
        startedGlide = true;
      }
    };
    writePin(host, *instance, pinOfSide(side), change.value);
    host.observer = nullptr;
    const auto shown = [&](Side which) {
      return std::string(sideName(which)) + " " +
             showValue(readPin(instance->pins[pinOfSide(which)], valueForm), trace.items);
    };
    return std::string(sideName(side)) + " set to " + showValue(change.value, trace.items) + ": " +
           shown(Side::Left) + ", " + shown(Side::Right);
  }
  }
}

GlideTrace GlideSession::run(const GlideSettings& settings, GlideObserver& observer) {
  GlideTrace trace;
  trace.moduleName = module.name;
  trace.form = valueForm;
  trace.source = settings.source;
  trace.morphTimeMs = settings.morphTimeMs;
  trace.tickMs = settings.tickMs;
  trace.mode = settings.mode.value_or(defaultModeFor(settings.source));
  trace.modeName = itemName(PinValue{ValueForm::List, 0.0f, trace.mode, {}}, modeItems());
  trace.from = settings.from;
  trace.to = settings.to;
  if (valueForm == ValueForm::List) {
    trace.items = valueItems();
  }
  const std::int32_t sourcePin = pinOfSide(settings.source);
  const std::int32_t destinationPin = pinOfSide(otherSide(settings.source));
  auto destinationValue = [&] { return readPin(instance->pins[destinationPin], valueForm); };
  // Both sides as they are now.
  auto sample = [&](std::int64_t timeMs) {
    TraceSample taken{timeMs, destinationValue(), readPin(instance->pins[sourcePin], valueForm),
                      std::nullopt};
    if (instance->pins.size() > static_cast<std::size_t>(ramp_pin::kGliding)) {
      taken.gliding = instance->pins[ramp_pin::kGliding].asInt() != 0;
    }
    return taken;
  };

  // Real time for the glide, and the steps around it.
  const std::int64_t timeoutMs =
      safetyTimeoutMs(settings.morphTimeMs, settings.tickMs, settings.change);
  guardPhase(static_cast<int>(timeoutMs / 1000) + 2 * kModuleStepSeconds, "gliding " + module.path);
  host.options.tickPeriodMs = settings.tickMs;
  host.setInt(*instance, ramp_pin::kMorphTime, settings.morphTimeMs);
  host.setInt(*instance, ramp_pin::kPassingMode, trace.mode);
  if (settings.curve) {
    host.setInt(*instance, ramp_pin::kCurve, *settings.curve);
  }
  if (curvePin) {
    trace.curveName =
        itemName(PinValue{ValueForm::List, 0.0f, instance->pins[ramp_pin::kCurve].asInt(), {}},
                 curveItems());
  }
  // The module glides only to a value that differs from the one it holds, which
  // after Initialise is the source's. A source that shows the target already
  // goes to the start value first.
  if (sameValue(readPin(instance->pins[sourcePin], valueForm), settings.to)) {
    writePin(host, *instance, sourcePin, settings.from);
  }
  // The destination shows the start value without a report: in a mode that
  // glides the destination's changes too, a report would start a glide the other
  // way. A glide reads its start from the destination when it begins.
  storePin(instance->pins[destinationPin], settings.from);

  // From here on a 0 on the Ticker pin may be a glide start (Morph Time 0) as
  // well as a finish: the ticker answers it with one more tick.
  host.options.tickAfterZero = true;
  bool finished = false;
  const std::int64_t startMs = clock.nowMs();
  host.onTick = [&](host::Instance&) {
    if (finished) {
      return; // the tick that answers the finish's 0 finds no glide
    }
    trace.samples.push_back(sample(clock.nowMs() - startMs));
    // The ticker has just put a non-zero count on its pin; a 0 there now is the
    // module's finish.
    finished = instance->pins[ramp_pin::kTicker].asInt() == 0;
    observer.stepped(trace);
  };
  writePin(host, *instance, sourcePin, settings.to);
  trace.samples.push_back(sample(0));
  observer.started(trace);

  if (!instance->tickerRunning) {
    const bool tookTarget =
        !sameValue(settings.from, settings.to) && sameValue(destinationValue(), settings.to);
    trace.end = tookTarget ? GlideEnd::PassedAtOnce : GlideEnd::NotStarted;
  } else {
    std::optional<MidGlideChange> pending = settings.change;
    const auto waitUntil = [&](std::int64_t ms) {
      // A change is made while the glide runs: once the module has finished
      // it (the ticker's answer to the 0 may still be due), it is never made.
      if (pending && startMs + pending->atMs <= ms && !finished) {
        clock.waitUntil(startMs + pending->atMs);
        trace.change = pending;
        pending.reset();
        const std::string what = makeChange(*trace.change, trace);
        trace.changeStartedGlide = startedGlide;
        trace.afterChange = sample(trace.change->atMs);
        observer.changed(trace, what);
        return; // the change may have restarted the ticker: the loop looks again
      }
      clock.waitUntil(ms);
    };
    const host::RunEnd end = host::runTickers(host, startMs + timeoutMs, waitUntil);
    trace.end = end == host::RunEnd::TickersStopped ? GlideEnd::Finished : GlideEnd::TimedOut;
  }
  host.onTick = nullptr;
  host.options.tickAfterZero = false;
  trace.sourceAtEnd = readPin(instance->pins[sourcePin], valueForm);
  observer.ended(trace);
  return trace;
}

} // namespace zav::tool
