// Checks, from the host's side alone, the promise every ramp module makes about
// its glides: a glide that gets a tick after its Morph Time has passed ends with
// the target on both sides and 0 on the Ticker pin, and every glide start writes
// the Morph Time to the Ticker pin.
//
// The checker watches a ReferenceHost (its observers) and needs nothing of the
// module but what the host sees: the operation being sent, the host calls the
// module makes during it, and the pin store. "The target" depends on the kind
// of value on pins 2 and 3:
//   Float  the source's value at the glide start, or the value last passed on
//          (a NaN matches any NaN);
//   Int    that int32 held in single precision, truncated back to an int32
//          (2^24 + 1 ends as 2^24; a value that rounds to 2^31 has no int32
//          form, and only both sides' equality is checked);
//   Bool   the truth of that value, as 1 or 0;
//   Text   that text, byte for byte;
//   List   an item the module picks from its parsed list: only both sides'
//          equality is checked.
// A module that declares pin 6 "Gliding" must write 1 there right after the
// Ticker write of a glide start from rest, 0 right after the finish's Ticker
// 0, 0 as the last write of Initialise, and nothing there otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ramp_pins.h"
#include "host/reference_host.h"
#include "host/value_kinds.h"

namespace zav::host {

class GlideChecker {
public:
  // `clockSlackMs`: how far the host's clock readings may stray from the
  // module's (0 when the host drives the module's clock itself). `kind`: the
  // module's (host/value_kinds.h); with none, or on pins that are not of its
  // type, the value a glide ends on is not predicted, and only both sides'
  // equality at the end is checked.
  GlideChecker(ReferenceHost& host, std::int64_t clockSlackMs, const ValueKind* kind);
  ~GlideChecker();
  GlideChecker(const GlideChecker&) = delete;
  GlideChecker& operator=(const GlideChecker&) = delete;

  // Forgets an instance the host destroyed.
  void forget(const Instance& instance);
  // Whether the checker saw a glide start on the instance that no finish or
  // Initialise has ended yet.
  bool gliding(const Instance& instance) const;

  const std::vector<std::string>& faults() const { return found; }
  // Glides seen to finish, and those of them whose target could be predicted.
  int finishedGlides() const { return finished; }
  int predictedFinishes() const { return predicted; }

private:
  struct Glide {
    std::int64_t startLatestMs = 0;
    std::int32_t source = 0;
    std::int32_t destination = 0;
    std::optional<PinCell> target; // none: only both sides' equality is checked
  };
  struct Track {
    int depth = 0;
    std::int32_t operation = -1; // the outermost operation being sent
    std::int32_t pin = 0;        // its a
    std::int64_t sentEarliestMs = 0;
    std::optional<std::int32_t> morphTimeMs; // what the module last read from pin 1
    std::optional<Glide> glide;
    bool expectFinish = false;
    std::optional<std::int32_t> tickerWrite;
    std::optional<PinCell> otherSideWrite;
    // The operation's value writes in order, pin and int word, for pin 6;
    // whether a glide ran when it was sent; whether the host sent an
    // operation other than a pin change from inside it (its writes then mix).
    std::vector<std::pair<std::int32_t, std::int32_t>> writes;
    bool glidingWhenSent = false;
    bool nestedOperation = false;
  };

  void onDispatch(Instance& instance, std::int32_t operation, std::int32_t a, bool done);
  void onCall(Instance& instance, const HostCall& call);
  void beginOperation(Instance& instance, Track& track);
  void endOperation(Instance& instance, Track& track);
  // Whether a glide's end can be judged on the instance's sides: pins 2 and 3
  // declared, of one type, and of the kind's type where the kind is known.
  bool sidesJudgeable(const Instance& instance) const;
  void checkFinish(const Instance& instance, const Glide& glide);
  // Pin 6 of a module that declares it, at the end of an operation.
  void checkGliding(const Instance& instance, const Track& track, bool glideStarted,
                    bool glideFinished);
  // The value a glide toward `value` must end on, when it can be predicted.
  std::optional<PinCell> finishValueOf(const Instance& instance, const PinCell& value) const;
  void fault(const Instance& instance, const std::string& what);

  ReferenceHost& host;
  std::int64_t slackMs;
  const ValueKind* kind;
  std::unordered_map<int, Track> tracks;
  std::vector<std::string> found;
  int finished = 0;
  int predicted = 0;
};

// Whether two pin values are the same for the pin's kind (floats compare as
// numbers, any NaN matching any NaN; texts byte for byte).
bool samePinValue(const PinCell& x, const PinCell& y);
// A pin value in words, for reports.
std::string describePinValue(const PinCell& cell);

} // namespace zav::host
