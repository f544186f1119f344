/*
 * Judges each instance's glides purely from what a ReferenceHost sees, through the two observers
 * the constructor installs and the destructor clears. onDispatch brackets every operation sent to
 * an instance and counts nesting depth, so only the outermost operation opens and closes a Track's
 * per-operation state. Between those brackets, onCall records the Morph Time the module reads and
 * the pin writes it makes. When the outermost operation ends, endOperation works out whether a
 * glide started, finished or was owed a finish, then checks pin 6 and both sides. Faults are kept
 * as text, capped at 100.
 */
#include "host/glide_checker.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace zav::host {
namespace {

using ramp_pin::kLeft;
using ramp_pin::kRight;
using ramp_pin::kTicker;

// The modules turn milliseconds into seconds with 0.001 taken in single
// precision and compare the two times once each is rounded to single
// precision. A tick that passes this test passes every kind's end test.
bool tickComesAfterMorphTime(std::int32_t elapsedMs, std::int32_t morphTimeMs) {
  // The double is initialised from the float 0.001f, so both products carry float's rounding of
  // 0.001 before being rounded to float again. The test is strict: with a Morph Time of 1000 ms, a
  // tick at 1000 ms does not count, but one at 1001 ms does.
  constexpr double secondsPerMs = 0.001f;
  return static_cast<float>(elapsedMs * secondsPerMs) >
         static_cast<float>(morphTimeMs * secondsPerMs);
}

// The module's clock is a signed 32-bit count: differences wrap.
std::int32_t wrapped(std::int64_t ms) {
  // Keeps the low 32 bits as a two's-complement count, so a gap of 2^32 + 5 ms reads as 5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

// Pins kLeft and kRight are the two sides; the other side of either is kLeft + kRight - pin.
bool isSide(std::int32_t pin) { return pin == kLeft || pin == kRight; }

} // namespace

bool samePinValue(const PinCell& x, const PinCell& y) {
  switch (x.type) {
  case PinDataType::Float:
    // NaN never equals itself, so the second test lets any two NaNs match whatever their bits.
    return x.asFloat() == y.asFloat() || (std::isnan(x.asFloat()) && std::isnan(y.asFloat()));
  case PinDataType::Text:
    return x.text == y.text;
  case PinDataType::Bool:
    // Bools compare by truth, so words 1 and 2 are the same value.
    return (x.bits != 0) == (y.bits != 0);
  default:
    return x.bits == y.bits;
  }
}

std::string describePinValue(const PinCell& cell) {
  std::ostringstream out;
  switch (cell.type) {
  case PinDataType::Float:
    out << cell.asFloat();
    break;
  case PinDataType::Text:
    out << "a text of " << cell.text.size() << " bytes";
    // Texts longer than 40 bytes are described by size alone.
    if (cell.text.size() <= 40) {
      out << " \"" << cell.text << "\"";
    }
    break;
  default:
    out << cell.asInt();
    break;
  }
  return out.str();
}

GlideChecker::GlideChecker(ReferenceHost& observed, std::int64_t clockSlackMs,
                           const ValueKind* moduleKind)
    : host(observed), slackMs(clockSlackMs), kind(moduleKind) {
  // Both lambdas capture this, which is why copying is deleted and the destructor resets the
  // observers.
  host.observer = [this](Instance& instance, const HostCall& call) { onCall(instance, call); };
  host.dispatchObserver = [this](Instance& instance, std::int32_t operation, std::int32_t a,
                                 bool done) { onDispatch(instance, operation, a, done); };
}

GlideChecker::~GlideChecker() {
  host.observer = nullptr;
  host.dispatchObserver = nullptr;
}

// After erasing, a later tracks[] lookup for the same id starts from a default Track.
void GlideChecker::forget(const Instance& instance) { tracks.erase(instance.id); }

bool GlideChecker::gliding(const Instance& instance) const {
  const auto found = tracks.find(instance.id);
  return found != tracks.end() && found->second.glide.has_value();
}

void GlideChecker::onDispatch(Instance& instance, std::int32_t operation, std::int32_t a,
                              bool done) {
  // operator[] creates a default Track the first time an instance is seen.
  Track& track = tracks[instance.id];
  if (!done) {
    // Only the step from depth 0 to 1 begins an operation. A nested pin change adds its writes
    // harmlessly, but any other nested operation marks the writes as mixed, and checkGliding then
    // skips them.
    if (track.depth++ == 0) {
      track.operation = operation;
      track.pin = a;
      beginOperation(instance, track);
    } else if (operation != gui_op::kPinChanged) {
      track.nestedOperation = true;
    }
    return;
  }
  // Only the matching outermost done ends the operation.
  if (--track.depth == 0) {
    if (instance.closed) {
      // Closed from inside the operation: the module goes quiet and owes no
      // finish any more.
      tracks.erase(instance.id);
      return;
    }
    endOperation(instance, track);
  }
}

void GlideChecker::beginOperation(Instance& /*instance*/, Track& track) {
  track.sentEarliestMs = host.clock().nowMs();
  track.tickerWrite.reset();
  track.otherSideWrite.reset();
  track.expectFinish = false;
  track.writes.clear();
  // Records whether a glide was already running before this operation can start or end one.
  track.glidingWhenSent = track.glide.has_value();
  track.nestedOperation = false;
  if (track.operation == gui_op::kPinChanged && track.pin == kTicker && track.glide &&
      track.morphTimeMs) {
    // Start time is the latest reading and send time the earliest, and the slack is subtracted as
    // well. A finish is therefore demanded only when it is surely due: start 100, tick 1150, slack
    // 20 gives 1030 ms against a Morph Time of 1000, so a finish is expected.
    const std::int64_t elapsed = track.sentEarliestMs - track.glide->startLatestMs - slackMs;
    track.expectFinish = tickComesAfterMorphTime(wrapped(elapsed), *track.morphTimeMs);
  }
}

void GlideChecker::endOperation(Instance& instance, Track& track) {
  // A side change that wrote the Ticker counts as a glide start.
  const bool glideStarted =
      track.operation == gui_op::kPinChanged && isSide(track.pin) && track.tickerWrite;
  // An optional compared with 0 is true only when a 0 was actually written; no write at all gives
  // false.
  const bool glideFinished = track.operation == gui_op::kPinChanged && track.pin == kTicker &&
                             track.glide && track.tickerWrite == 0;
  checkGliding(instance, track, glideStarted, glideFinished);
  // checkGliding has already judged Initialise's pin 6 writes before the glide is dropped.
  if (track.operation == gui_op::kInitialise) {
    track.glide.reset(); // Initialise ends a glide without a pin write
    return;
  }
  if (track.operation != gui_op::kPinChanged) {
    return;
  }
  if (track.pin == kTicker) {
    if (glideFinished) {
      checkFinish(instance, *track.glide);
      track.glide.reset();
    } else if (track.glide && track.expectFinish) {
      std::ostringstream what;
      // The report shows the gap without the slack subtracted.
      what << "a tick " << wrapped(track.sentEarliestMs - track.glide->startLatestMs)
           << " ms after a glide start, past its Morph Time of " << *track.morphTimeMs
           << " ms, did not finish it (no 0 written to the Ticker)";
      fault(instance, what.str());
      track.glide.reset(); // one report per glide
    }
    return;
  }
  if (!isSide(track.pin)) {
    return;
  }
  if (track.tickerWrite) {
    // A start made before the module has read pin 1 has no Morph Time to compare against.
    if (track.morphTimeMs && *track.tickerWrite != *track.morphTimeMs) {
      fault(instance, "a glide start wrote " + std::to_string(*track.tickerWrite) +
                          " to the Ticker, not the Morph Time " +
                          std::to_string(*track.morphTimeMs));
    }
    // The written value becomes the Morph Time that later ticks are measured against.
    track.morphTimeMs = *track.tickerWrite;
    Glide glide;
    // Read at the end of the operation, so this is the latest the glide could have started.
    glide.startLatestMs = host.clock().nowMs();
    glide.source = track.pin;
    glide.destination = kLeft + kRight - track.pin;
    // The target is predicted from the source side's stored value once the operation is over.
    glide.target = finishValueOf(instance, instance.pins.at(static_cast<std::size_t>(track.pin)));
    track.glide = glide;
  } else if (track.otherSideWrite && track.glide) {
    // A value passed on at once during a glide becomes the value it ends on.
    track.glide->target = finishValueOf(instance, *track.otherSideWrite);
  }
}

void GlideChecker::onCall(Instance& instance, const HostCall& call) {
  Track& track = tracks[instance.id];
  // For the pin calls judged here, call.a is the pin index.
  const bool pinExists = call.a >= 0 && static_cast<std::size_t>(call.a) < instance.pins.size();
  if (!pinExists) {
    return; // the host reports stray pins itself
  }
  const PinCell& cell = instance.pins[static_cast<std::size_t>(call.a)];
  if (call.operation == gui_host_op::kGetPinValue && call.a == ramp_pin::kMorphTime) {
    track.morphTimeMs = cell.asInt();
  }
  const bool write =
      call.operation == gui_host_op::kSetPinValue || call.operation == gui_host_op::kSetPinText;
  if (!write) {
    return;
  }
  if (call.operation == gui_host_op::kSetPinValue) {
    // Only value writes are listed, so pin 6 is judged on int words and text writes are left out.
    track.writes.emplace_back(call.a, call.b);
  }
  if (call.a == kTicker && call.operation == gui_host_op::kSetPinValue) {
    track.tickerWrite = call.b;
  } else if (track.operation == gui_op::kPinChanged && isSide(track.pin) &&
             call.a == kLeft + kRight - track.pin) {
    // A write to the side opposite the one changed; endOperation uses it as the new target of a
    // running glide.
    track.otherSideWrite = cell;
  }
}

void GlideChecker::checkGliding(const Instance& instance, const Track& track, bool glideStarted,
                                bool glideFinished) {
  // Nothing is owed when pin 6 is undeclared, and nothing is judged when nested operations mixed
  // the writes.
  if (instance.pins.size() <= static_cast<std::size_t>(ramp_pin::kGliding) ||
      track.nestedOperation) {
    return;
  }
  const auto& writes = track.writes;
  const auto isGliding = [](const std::pair<std::int32_t, std::int32_t>& write) {
    return write.first == ramp_pin::kGliding;
  };
  const auto glidingWrites = std::count_if(writes.begin(), writes.end(), isGliding);
  // What the operation owes pin 6: a value right after its Ticker write, a
  // value as its last write, or nothing.
  std::optional<std::int32_t> afterTicker;
  if (glideFinished) {
    // A finish must write 0; a start from rest must write 1; a start during a running glide writes
    // nothing, since pin 6 already reads 1.
    afterTicker = 0;
  } else if (glideStarted && !track.glidingWhenSent) {
    afterTicker = 1;
  }
  std::string what;
  if (track.operation == gui_op::kInitialise) {
    // A change the host reports during a loaded module's Initialise (its own
    // write of a NaN, always new) may start a glide there; pin 6's 0 comes last.
    if (writes.empty() || writes.back() != std::make_pair(ramp_pin::kGliding, 0)) {
      what = "Initialise did not write 0 to pin 6 \"Gliding\" after its other writes";
    }
  } else if (afterTicker) {
    const auto ticker = std::find_if(writes.begin(), writes.end(),
                                     [](const auto& write) { return write.first == kTicker; });
    // ticker[1] is the write just after the first Ticker write. It must carry the owed value, and
    // pin 6 must be written exactly once overall.
    const bool next = ticker != writes.end() && ticker + 1 != writes.end() &&
                      ticker[1] == std::make_pair(ramp_pin::kGliding, *afterTicker);
    if (!next || glidingWrites != 1) {
      what = std::string(glideFinished ? "a finish" : "a glide start from rest") +
             " did not write " + std::to_string(*afterTicker) +
             " to pin 6 \"Gliding\" once, right after the Ticker";
    }
  } else if (glidingWrites != 0) {
    what = std::string(glideStarted ? "a glide start while a glide ran" : "an operation") +
           " wrote pin 6 \"Gliding\", which only a start from rest, the finish and Initialise "
           "write";
  }
  if (!what.empty()) {
    fault(instance, what);
  }
}

bool GlideChecker::sidesJudgeable(const Instance& instance) const {
  // Pins up to kRight must exist before pins[kLeft] and pins[kRight] can be read.
  if (instance.pins.size() <= static_cast<std::size_t>(kRight)) {
    return false;
  }
  const PinDataType type = instance.pins[kLeft].type;
  return instance.pins[kRight].type == type && (kind == nullptr || type == kind->pinType);
}

void GlideChecker::checkFinish(const Instance& instance, const Glide& glide) {
  // Every finish is counted, even one whose sides cannot be judged.
  ++finished;
  if (!sidesJudgeable(instance)) {
    return; // the pin table names what is wrong with the sides
  }
  const PinCell& destination = instance.pins.at(static_cast<std::size_t>(glide.destination));
  const PinCell& source = instance.pins.at(static_cast<std::size_t>(glide.source));
  std::ostringstream what;
  if (glide.target) {
    ++predicted;
    // Both sides must hold the target, not just agree with each other.
    if (!samePinValue(destination, *glide.target) || !samePinValue(source, *glide.target)) {
      what << "a finished glide toward " << describePinValue(*glide.target) << " left pin "
           << glide.destination << " at " << describePinValue(destination) << " and pin "
           << glide.source << " at " << describePinValue(source);
    }
  } else if (!samePinValue(destination, source)) {
    what << "a finished glide left the two sides different: pin " << glide.destination << " at "
         << describePinValue(destination) << ", pin " << glide.source << " at "
         << describePinValue(source);
  }
  // A non-zero put position means a message was written.
  if (what.tellp() > 0) {
    fault(instance, what.str());
  }
  // The Ticker's 0 is checked whether or not the sides could be judged against a target.
  if (instance.pins.at(kTicker).asInt() != 0) {
    fault(instance, "a finished glide left " + std::to_string(instance.pins[0].asInt()) +
                        " on the Ticker pin, not 0");
  }
}

std::optional<PinCell> GlideChecker::finishValueOf(const Instance& instance,
                                                   const PinCell& value) const {
  // Pins that are not the kind's hold no value of it to predict.
  if (kind == nullptr || !sidesJudgeable(instance)) {
    return std::nullopt;
  }
  PinCell target;
  // The target takes the left side's pin type, which sidesJudgeable has confirmed matches the
  // right side's.
  target.type = instance.pins.at(kLeft).type;
  switch (kind->form) {
  case ValueForm::Float:
    // Copying the bits keeps a NaN a NaN, and samePinValue treats all NaNs as equal.
    target.bits = value.bits;
    return target;
  case ValueForm::Int: {
    // Held in single precision; 2^31 has no int32 form.
    const float held = static_cast<float>(value.asInt());
    // INT_MAX rounds up to 2^31 in float, and casting that back to int32 is undefined, so no
    // target is predicted; 16777217 instead ends as 16777216.
    if (held >= 0x1p31f) {
      return std::nullopt;
    }
    target.setInt(static_cast<std::int32_t>(held));
    return target;
  }
  case ValueForm::Bool:
    // Any non-zero word ends as 1.
    target.setInt(value.bits != 0 ? 1 : 0);
    return target;
  case ValueForm::Text:
    target.text = value.text;
    return target;
  case ValueForm::List: // the item depends on the list text
    break;
  }
  return std::nullopt;
}

void GlideChecker::fault(const Instance& instance, const std::string& what) {
  constexpr std::size_t kMaxFaults = 100;
  // Once 100 faults are stored, later ones are dropped without notice.
  if (found.size() < kMaxFaults) {
    found.push_back("instance " + std::to_string(instance.id) + ": " + what);
  }
}

} // namespace zav::host
