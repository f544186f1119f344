#include "fuzz/glide_oracle.h"
#include "host/ramp_pins.h"

#include <cstdio>
#include <sstream>

namespace zav::fuzz {
namespace {

using host::HostCall;
using host::Instance;
using host::PinCell;

using namespace host::ramp_pin; // the pins of a ramp module

bool isSide(std::int32_t pin) { return pin == kLeft || pin == kRight; }

// The module's clock is a signed 32-bit count of milliseconds: differences wrap.
std::int32_t wrapped(std::int64_t ms) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

// Exact enough to tell values one ulp apart.
std::string describe(const PinCell& cell) {
  char buffer[64];
  switch (cell.type) {
  case PinDataType::Float:
    std::snprintf(buffer, sizeof buffer, "%.9g (bits 0x%08x)", static_cast<double>(cell.asFloat()),
                  static_cast<unsigned>(cell.bits));
    return buffer;
  case PinDataType::Text:
    return "\"" + cell.text.substr(0, 60) + (cell.text.size() > 60 ? "...\"" : "\"") + " (" +
           std::to_string(cell.text.size()) + " bytes)";
  default:
    return std::to_string(cell.asInt());
  }
}

// A pin's value alone, without the list text a list pin carries: reads and
// writes are copied at every call, and a list text may run to thousands of
// characters.
PinCell valueOf(const PinCell& cell, bool asText) {
  PinCell value;
  value.type = asText ? PinDataType::Text : cell.type;
  value.bits = cell.bits;
  if (asText) {
    value.text = cell.text;
  }
  return value;
}

GlideOracle::TickPhase phaseOf(std::optional<float> progress) {
  using Phase = GlideOracle::TickPhase;
  if (!progress) {
    return Phase::Finish;
  }
  if (*progress == 0.0f) {
    return Phase::AtStart;
  }
  if (*progress > 0.0f && *progress < 1.0f) {
    return Phase::Between;
  }
  return *progress == 1.0f ? Phase::AtEnd : Phase::Outside;
}

} // namespace

GlideOracle::GlideOracle(host::ReferenceHost& observed, const host::ValueKind* moduleKind,
                         bool exponential)
    : host(observed), kind(moduleKind), exponentialListed(exponential),
      previousObserver(std::move(observed.observer)),
      previousDispatchObserver(std::move(observed.dispatchObserver)) {
  host.observer = [this](Instance& instance, const HostCall& call) {
    if (previousObserver) {
      previousObserver(instance, call);
    }
    onCall(instance, call);
  };
  host.dispatchObserver = [this](Instance& instance, std::int32_t operation, std::int32_t a,
                                 bool done) {
    if (previousDispatchObserver) {
      previousDispatchObserver(instance, operation, a, done);
    }
    onDispatch(instance, operation, a, done);
  };
}

GlideOracle::~GlideOracle() {
  host.observer = std::move(previousObserver);
  host.dispatchObserver = std::move(previousDispatchObserver);
}

void GlideOracle::forget(const Instance& instance) { models.erase(instance.id); }

void GlideOracle::distrust(const Instance& instance) {
  const auto found = models.find(instance.id);
  if (found == models.end()) {
    return; // nothing known yet; a model made later starts from the module's own start
  }
  Model& model = found->second;
  model.glideKnown = false;
  model.morphTimeKnown = false;
  model.listKnown = false;
  // Only a Curve module reads pin 5 again; the others glide on the straight
  // line whatever the host answers.
  if (instance.pins.size() > static_cast<std::size_t>(kCurve)) {
    model.curveKnown = false;
  }
  model.listText.reset();
  // The answer may have been seen already, in an operation still running (a
  // glide start reads both sides before it writes the Ticker), or may be
  // about to be seen.
  for (Frame& frame : model.frames) {
    frame.left.reset();
    frame.right.reset();
  }
  model.nextAnswerDistrusted = true;
}

GlideOracle::Model* GlideOracle::modelOf(Instance& instance) {
  const auto found = models.find(instance.id);
  if (found != models.end()) {
    return &found->second;
  }
  if (kind == nullptr || instance.pins.size() <= static_cast<std::size_t>(kRight)) {
    return nullptr;
  }
  std::unique_ptr<KindModel> model = makeKindModel(kind->rule);
  if (!model) {
    return nullptr;
  }
  Model& made = models[instance.id];
  made.kind = std::move(model);
  return &made;
}

void GlideOracle::onDispatch(Instance& instance, std::int32_t operation, std::int32_t a,
                             bool done) {
  if (operation == gui_op::kClose) {
    return; // nothing of a glide happens there, and the instance is being forgotten
  }
  Model* model = modelOf(instance);
  if (model == nullptr) {
    return;
  }
  if (!done) {
    Frame frame;
    frame.operation = operation;
    frame.pin = a;
    beginFrame(*model, frame);
    model->frames.push_back(std::move(frame));
    return;
  }
  if (model->frames.empty()) {
    return;
  }
  Frame frame = std::move(model->frames.back());
  model->frames.pop_back();
  endFrame(instance, *model, frame, model->frames.empty());
}

void GlideOracle::beginFrame(Model& model, Frame& frame) {
  if (frame.operation != gui_op::kPinChanged || frame.pin != kTicker || !model.ramping) {
    return;
  }
  frame.tick = true;
  frame.elapsedMs = wrapped(host.clock().nowMs() - model.startMs);
  frame.judgedTick = model.glideKnown && model.morphTimeKnown && model.listKnown;
  if (frame.judgedTick) {
    frame.stepValue = model.kind->step(model.timing, frame.elapsedMs);
    frame.stepOtherSide = model.kind->stepWithinRounding(model.timing, frame.elapsedMs);
    ++phases[static_cast<std::size_t>(phaseOf(model.timing.tableProgress(frame.elapsedMs)))];
  }
}

void GlideOracle::endFrame(Instance& instance, Model& model, Frame& frame, bool outermost) {
  const bool glidingPin = instance.pins.size() > static_cast<std::size_t>(kGliding);
  if (glidingPin && !instance.closed) {
    if (frame.glidingDue) {
      fault(instance, "pin 6 \"Gliding\" was not written " + std::to_string(*frame.glidingDue) +
                          " right after the Ticker write");
    }
    if (frame.operation == gui_op::kInitialise) {
      ++judgedGliding;
      if (frame.lastWritePin != kGliding || frame.lastWriteValue != 0) {
        fault(instance, "Initialise did not write 0 to pin 6 \"Gliding\" after its other writes");
      }
    }
  }
  switch (frame.operation) {
  case gui_op::kInitialise:
    model.ramping = false; // ends a glide without a pin write
    model.timing.fillTable();
    [[fallthrough]];
  case gui_op::kRefreshList:
    if (model.listRead) {
      model.listRead = false;
      model.listKnown = model.listText.has_value();
      if (model.listText) {
        model.kind->setListText(std::move(*model.listText));
      }
    }
    return;
  default:
    break;
  }
  if (!frame.tick) {
    return;
  }
  if (frame.wroteTickerZero) {
    model.ramping = false;
  }
  // A tick reported from inside the module's own write finds it busy; only a
  // tick the host sends on its own must be handled. A module closed meanwhile
  // may fall silent.
  if (!outermost || instance.closed) {
    return;
  }
  if (!frame.judgedTick) {
    ++unjudged;
    return;
  }
  std::ostringstream what;
  if (frame.stepValue && !frame.wroteDestination && !frame.wroteTickerZero) {
    what << "a tick " << frame.elapsedMs << " ms into a glide " << model.kind->describe()
         << " (Morph Time " << model.timing.morphTimeMs() << " ms) wrote nothing; the glide"
         << " arithmetic gives " << describe(*frame.stepValue) << " on pin " << model.destination;
  } else if (!frame.stepValue && !frame.wroteTickerZero && model.glideKnown) {
    what << "a tick " << frame.elapsedMs << " ms into a glide " << model.kind->describe()
         << " (Morph Time " << model.timing.morphTimeMs()
         << " ms) did not finish it; the glide arithmetic finishes it there";
  }
  if (what.tellp() > 0) {
    fault(instance, what.str());
    model.glideKnown = false; // one report per glide
  }
}

void GlideOracle::onCall(Instance& instance, const HostCall& call) {
  Model* model = modelOf(instance);
  if (model == nullptr || model->frames.empty() || call.a < 0 ||
      static_cast<std::size_t>(call.a) >= instance.pins.size()) {
    return;
  }
  // The module makes its calls for the innermost operation it is handling.
  Frame& frame = model->frames.back();
  switch (call.operation) {
  case gui_host_op::kGetPinValue:
  case gui_host_op::kGetPinText:
  case gui_host_op::kGetPinListText:
    onRead(instance, *model, frame, call);
    break;
  case gui_host_op::kSetPinValue:
  case gui_host_op::kSetPinText:
    onWrite(instance, *model, frame, call);
    break;
  default:
    break;
  }
}

void GlideOracle::onRead(Instance& instance, Model& model, Frame& frame, const HostCall& call) {
  const bool honest = !model.nextAnswerDistrusted;
  model.nextAnswerDistrusted = false;
  const PinCell& cell = instance.pins[static_cast<std::size_t>(call.a)];
  if (call.operation == gui_host_op::kGetPinListText) {
    if (call.a == kRight && call.b > 0 && !call.hadNullPointer) {
      model.listRead = true;
      model.listText.reset();
      if (honest) {
        model.listText =
            ListTextAnswer{instance.pins[kRight].listText, static_cast<std::size_t>(call.b),
                           host.options.listTextFiller, host.options.unterminatedListText};
      }
    }
    return;
  }
  if (call.a == kMorphTime && call.operation == gui_host_op::kGetPinValue) {
    // Only applying the Morph Time reads pin 1.
    model.morphTimeKnown = honest;
    if (honest) {
      model.timing.applyMorphTime(cell.asInt());
    }
    return;
  }
  if (call.a == kCurve && call.operation == gui_host_op::kGetPinValue) {
    // Only a Curve module reads pin 5, at Initialise and when the pin changes.
    model.curveKnown = honest;
    model.curveRead = cell.asInt();
    return;
  }
  if (!isSide(call.a)) {
    return;
  }
  std::optional<PinCell>& side = call.a == kLeft ? frame.left : frame.right;
  side.reset();
  if (honest) {
    side = valueOf(cell, call.operation == gui_host_op::kGetPinText);
  }
}

void GlideOracle::onWrite(Instance& instance, Model& model, Frame& frame, const HostCall& call) {
  if (instance.pins.size() > static_cast<std::size_t>(kGliding)) {
    judgeGliding(instance, frame, call);
  }
  if (frame.operation != gui_op::kPinChanged) {
    return;
  }
  PinCell written = valueOf(instance.pins[static_cast<std::size_t>(call.a)], false);
  if (call.operation == gui_host_op::kSetPinText) {
    written.type = PinDataType::Text;
    written.text = call.text;
  } else if (call.a == kTicker) {
    written.type = PinDataType::Int;
    written.setInt(call.b);
  }
  if (call.a == kGliding) {
    return; // pin 6 says whether a glide runs; it carries no value of the glide
  }
  if (frame.pin == kTicker) {
    onTickWrite(instance, model, frame, call.a, written);
  } else if (isSide(frame.pin)) {
    onSideWrite(instance, model, frame, call.a, written);
  }
}

void GlideOracle::onTickWrite(Instance& instance, Model& model, Frame& frame, std::int32_t pin,
                              const PinCell& written) {
  if (!frame.tick) {
    return;
  }
  if (pin == kTicker) {
    frame.wroteTickerZero = frame.wroteTickerZero || written.asInt() == 0;
    if (written.asInt() == 0) {
      frame.glidingDue = 0; // the finish: pin 6 goes to 0 next
    }
  } else if (pin == model.destination) {
    frame.wroteDestination = true;
  }
  if (!frame.judgedTick || !model.glideKnown) {
    return;
  }
  std::ostringstream what;
  what << "a tick " << frame.elapsedMs << " ms into a glide " << model.kind->describe()
       << " (Morph Time " << model.timing.morphTimeMs() << " ms) ";
  if (frame.stepValue) {
    if (pin == model.destination && sameWrite(written, *frame.stepValue)) {
      ++judged;
      return;
    }
    if (pin == model.destination && frame.stepOtherSide &&
        sameWrite(written, *frame.stepOtherSide)) {
      ++judged;
      ++withinRounding;
      return;
    }
    if (pin == model.destination) {
      what << "wrote " << describe(written) << " to pin " << pin << "; the glide arithmetic gives "
           << describe(*frame.stepValue);
    } else {
      what << "wrote " << describe(written) << " to pin " << pin
           << ", but the glide arithmetic gives a step of " << describe(*frame.stepValue)
           << " to pin " << model.destination << " and no finish yet";
    }
  } else {
    if (pin == kTicker) {
      return; // the finish; the oracle's end of the tick checks that it came
    }
    const PinCell finish = model.kind->finish();
    if ((pin == model.destination || pin == model.source) && sameWrite(written, finish)) {
      ++judged;
      return;
    }
    what << "wrote " << describe(written) << " to pin " << pin
         << ", where the glide arithmetic finishes the glide on " << describe(finish);
  }
  fault(instance, what.str());
  model.glideKnown = false; // one report per glide
}

void GlideOracle::onSideWrite(Instance& instance, Model& model, Frame& frame, std::int32_t pin,
                              const PinCell& written) {
  const std::int32_t source = frame.pin;
  const std::int32_t destination = kLeft + kRight - source;
  const std::optional<PinCell>& from = destination == kLeft ? frame.left : frame.right;
  const std::optional<PinCell>& to = source == kLeft ? frame.left : frame.right;
  if (pin == kTicker) {
    // A glide start: the destination's value read first, then the source's.
    // Only a start from rest shows on pin 6.
    if (!model.ramping) {
      frame.glidingDue = 1;
    }
    frame.glideStarted = true;
    model.ramping = true;
    model.source = source;
    model.destination = destination;
    model.startMs = host.clock().nowMs();
    // The glide keeps the curve in force now, whatever pin 5 does later.
    model.glideKnown = from.has_value() && to.has_value() && model.curveKnown;
    if (model.glideKnown) {
      model.timing.selectCurve(model.curveRead, exponentialListed);
      model.kind->selectExponential(model.timing.exponential());
      model.kind->startGlide(*from, *to);
    }
    return;
  }
  if (pin != destination || frame.glideStarted) {
    return;
  }
  // A pass-through: the source's value, read again, goes to the other side
  // and becomes the start and the target of a glide still running.
  if (!to) {
    model.glideKnown = false;
    return;
  }
  const PinCell expected = model.kind->passedOn(*to);
  ++judged;
  if (!sameWrite(written, expected)) {
    fault(instance, "a pass-through of " + describe(*to) + " from pin " + std::to_string(source) +
                        " wrote " + describe(written) + " to pin " + std::to_string(pin));
  }
  model.kind->pass(*to);
}

void GlideOracle::judgeGliding(Instance& instance, Frame& frame, const HostCall& call) {
  const bool glidingWrite = call.a == kGliding;
  const std::int32_t value = call.b;
  if (frame.glidingDue) {
    ++judgedGliding;
    if (!glidingWrite || value != *frame.glidingDue) {
      fault(instance, "pin 6 \"Gliding\" was not written " + std::to_string(*frame.glidingDue) +
                          " right after the Ticker write; pin " + std::to_string(call.a) +
                          " was written instead");
    }
    frame.glidingDue.reset();
  } else if (glidingWrite && frame.operation != gui_op::kInitialise) {
    fault(instance, "pin 6 \"Gliding\" was written " + std::to_string(value) +
                        " where only a glide start from rest, the finish and Initialise write it");
  }
  frame.lastWritePin = call.a;
  frame.lastWriteValue = value;
}

void GlideOracle::fault(const Instance& instance, const std::string& what) {
  constexpr std::size_t kMaxFaults = 100;
  if (found.size() < kMaxFaults) {
    found.push_back("instance " + std::to_string(instance.id) + ": glide oracle: " + what);
  }
}

} // namespace zav::fuzz
