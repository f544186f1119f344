// Judges every value a ramp module writes during a glide against the glide
// model (fuzz/glide_model.h), from what the host sees alone: the operations it
// sends, the host calls the module makes while handling them, the pin store
// and the clock.
//
// The oracle follows the module's own decisions (whether a side change starts
// a glide, passes the value on or is ignored; whether a tick is handled) and
// judges the values: a glide start is a Ticker write while the module handles
// a change of a side; a pass-through is a write to the other side there; a
// tick step is a write while it handles a Ticker change. The model then says
// what each tick must write and when the glide must finish, and what a
// pass-through and the finish write.
//
// It judges only what it knows the inputs of: the values the module read, the
// Morph Time, the list text, the time since the glide start. A harness that
// lets the host answer a read with anything other than what it stores calls
// distrust(): the glide in progress, the Morph Time and the list then go
// unjudged until the module reads them afresh from an honest answer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/glide_model.h"
#include "host/reference_host.h"

namespace zav::fuzz {

class GlideOracle {
public:
  // Watches the host alongside whatever observers it already has.
  // `kind`: the module's (host/value_kinds.h), whose glide rule names the
  // model; with none, no glide is judged. `exponentialListed`: its pin 5
  // lists Exponential (value 4), as its manifest row says; elsewhere 4 is
  // Linear.
  GlideOracle(host::ReferenceHost& host, const host::ValueKind* kind,
              bool exponentialListed = false);
  ~GlideOracle();
  GlideOracle(const GlideOracle&) = delete;
  GlideOracle& operator=(const GlideOracle&) = delete;

  // Forgets an instance the host destroyed.
  void forget(const host::Instance& instance);
  // The host answered (or is answering) a read of this instance with
  // something other than what it stores: what the oracle took from earlier
  // reads, and the answer being given now, are no longer known inputs. Call
  // it from the host's answer, before or after the oracle sees the call, or
  // once the operation returned, but before the next operation is sent.
  void distrust(const host::Instance& instance);

  const std::vector<std::string>& faults() const { return found; }
  // Tick steps, finishes and pass-throughs whose values were judged, and
  // ticks of glides whose inputs were not known.
  long judgedWrites() const { return judged; }
  long unjudgedTicks() const { return unjudged; }
  // Exponential steps whose exact value lay so near a rounding boundary that
  // the value on either side of it was accepted.
  long stepsWithinRounding() const { return withinRounding; }
  // Writes of pin 6 "Gliding" judged (the starts from rest, the finishes and
  // Initialise).
  long judgedGlidingWrites() const { return judgedGliding; }

  // Where in its glide a judged tick came. Counting them is also what tells a
  // coverage-guided fuzzer that a tick landed somewhere new: the module runs
  // the same code at every progress, so without these branches inputs that
  // reach the middle of a glide would look no different from the rest.
  enum class TickPhase { Finish, AtStart, Between, AtEnd, Outside, kCount };
  long judgedTicks(TickPhase phase) const { return phases[static_cast<std::size_t>(phase)]; }

private:
  struct Frame {
    std::int32_t operation = -1;
    std::int32_t pin = 0;
    // The last value read from each side while the module handled this
    // operation; empty when not read or not honestly answered.
    std::optional<host::PinCell> left;
    std::optional<host::PinCell> right;
    bool glideStarted = false;
    // A tick of a glide the oracle follows: what it must write (nothing: the
    // finish), and whether the inputs are known.
    bool tick = false;
    bool judgedTick = false;
    std::optional<host::PinCell> stepValue;
    std::optional<host::PinCell> stepOtherSide; // see KindModel::stepWithinRounding
    std::int32_t elapsedMs = 0;
    bool wroteDestination = false;
    bool wroteTickerZero = false;
    // Pin 6 "Gliding": the value the next write must put there (right after
    // the Ticker write of a start from rest or of the finish), and the last
    // write of the operation (Initialise's must be pin 6's 0).
    std::optional<std::int32_t> glidingDue;
    std::int32_t lastWritePin = -1;
    std::int32_t lastWriteValue = 0;
  };
  struct Model {
    std::unique_ptr<KindModel> kind;
    GlideTiming timing;
    bool ramping = false;
    bool glideKnown = false;
    bool morphTimeKnown = true; // a new object's Morph Time fields are all 0
    bool listKnown = true;      // and it has no list
    // Pin 5 of a Curve module as the module last read it (a new object's curve
    // is 0); a module without the pin never reads it.
    std::int32_t curveRead = 0;
    bool curveKnown = true;
    bool nextAnswerDistrusted = false;
    std::int32_t source = 0;
    std::int32_t destination = 0;
    std::int64_t startMs = 0;
    bool listRead = false;
    // The last list text of pin 3 read, as the host answered it.
    std::optional<ListTextAnswer> listText;
    std::vector<Frame> frames;
  };

  Model* modelOf(host::Instance& instance);
  void onDispatch(host::Instance& instance, std::int32_t operation, std::int32_t a, bool done);
  void onCall(host::Instance& instance, const host::HostCall& call);
  void beginFrame(Model& model, Frame& frame);
  void endFrame(host::Instance& instance, Model& model, Frame& frame, bool outermost);
  void onRead(host::Instance& instance, Model& model, Frame& frame, const host::HostCall& call);
  void onWrite(host::Instance& instance, Model& model, Frame& frame, const host::HostCall& call);
  void onTickWrite(host::Instance& instance, Model& model, Frame& frame, std::int32_t pin,
                   const host::PinCell& written);
  void onSideWrite(host::Instance& instance, Model& model, Frame& frame, std::int32_t pin,
                   const host::PinCell& written);
  // Judges a write of a module with pin 6 against what pin 6 is owed.
  void judgeGliding(host::Instance& instance, Frame& frame, const host::HostCall& call);
  void fault(const host::Instance& instance, const std::string& what);

  host::ReferenceHost& host;
  const host::ValueKind* kind;
  bool exponentialListed;
  std::function<void(host::Instance&, const host::HostCall&)> previousObserver;
  std::function<void(host::Instance&, std::int32_t, std::int32_t, bool)> previousDispatchObserver;
  std::unordered_map<int, Model> models;
  std::vector<std::string> found;
  long judged = 0;
  long unjudged = 0;
  long withinRounding = 0;
  long judgedGliding = 0;
  std::array<long, static_cast<std::size_t>(TickPhase::kCount)> phases{};
};

} // namespace zav::fuzz
