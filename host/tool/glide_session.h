// One instance of a ramp module in the reference host, on the real clock or a
// virtual one, with its Ticker pin served by the host's ticker: the glide the
// tool shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/clocks.h"
#include "host/reference_host.h"
#include "host/tool/glide_trace.h"
#include "host/tool/module_file.h"

namespace zav::tool {

// The ranges glide and demo take: a Morph Time of 0 or less ends a glide at
// the first tick; a ticker slower than once a minute is no ticker.
inline constexpr std::int32_t kShortestMorphMs = -60000;
inline constexpr std::int32_t kLongestMorphMs = 60000;
inline constexpr std::int32_t kLongestTickMs = 60000;

struct GlideSettings {
  Side source = Side::Left;
  std::optional<std::int32_t> mode;  // by default the mode in which the source glides alone
  std::optional<std::int32_t> curve; // Curve modules: pin 5, by default the module's own (0)
  std::int32_t morphTimeMs = 1000;
  std::int32_t tickMs = 10;
  PinValue from;
  PinValue to;
  // A change made while the glide runs; it comes before a tick due at the
  // same time, and only while a ticker runs.
  std::optional<MidGlideChange> change;
};

// Sees a glide as it runs, e.g. to show it live.
class GlideObserver {
public:
  virtual ~GlideObserver() = default;
  virtual void started(const GlideTrace&) {}
  virtual void stepped(const GlideTrace&) {}
  // The tool made the settings' change; `what` says it in words.
  virtual void changed(const GlideTrace&, const std::string& /*what*/) {}
  virtual void ended(const GlideTrace&) {}
};

// The list a list module gets when the user names none.
inline constexpr const char* kDefaultListText = "Off,Low,Medium,High,Max";

// The glide shown when the user names no values: 0 to 10, false to true,
// "hello" to "world", the first list item to the last.
PinValue defaultFrom(ValueForm form, const ListItems& items);
PinValue defaultTo(ValueForm form, const ListItems& items);

// Why a glide that ran is no success ("" for a finished glide, or a change
// passed at once, that left both sides on the target), as one line.
std::string glideFailure(const GlideTrace& trace);

// The default passing mode for a source side: "L+>R" for left, "L<+R" for right.
std::int32_t defaultModeFor(Side source);

// What the module does with a change of a side in a passing mode: the left
// side's changes glide in modes 0, 1 and 4 and pass at once in mode 3, the
// right side's glide in modes 2, 3 and 4 and pass in mode 1; other modes
// ignore every change.
enum class ChangeAction { Ignored, Glides, Passes };
ChangeAction changeAction(Side side, std::int32_t mode);

// Whether the module glides or passes on a change of the source side in this
// passing mode.
bool sourceChangeIsFollowed(Side source, std::int32_t mode);

// Where the module ends a glide toward `value` that arrived as `action` says:
// a change that starts a glide toward it (Glides), or one passed at once while
// a glide runs (Passes), which that glide then ends on. Ints end on the
// value's nearest single-precision number (the largest int32 for those beyond
// it); a list value that is an item (by its low 16 bits) on that item, and
// one that is none on the first item when glided to, and when passed on the
// item at the place its low 16 bits name, counted from 0 (a negative place is
// the first item, one beyond the list the last). Other values end as they are.
PinValue whereGlideEnds(PinValue value, const ListItems& items, ChangeAction action);

// The time the tool waits for a glide to end before it gives up: twice the
// Morph Time and two ticks, and five seconds more; a change made during the
// glide counts from its own time, with the longer Morph Time.
std::int64_t safetyTimeoutMs(std::int32_t morphTimeMs, std::int32_t tickMs,
                             const std::optional<MidGlideChange>& change = std::nullopt);

// The session's time: real, or virtual time that the ticker's waits move on at
// once, so that a glide takes no time and every run gives the same trace.
class SessionClock final : public host::Clock {
public:
  explicit SessionClock(bool isVirtual) : isVirtual(isVirtual) {}
  std::int64_t nowMs() override { return isVirtual ? simulated.nowMs() : real.nowMs(); }
  // Sleeps until the clock reads `ms`, or on virtual time moves it there.
  void waitUntil(std::int64_t ms);

private:
  bool isVirtual;
  host::RealClock real;
  host::VirtualClock simulated;
};

class GlideSession {
public:
  // Loads the module and makes an instance through makeModule (both objects),
  // then opens its audio side; on a virtual clock the module's process clock
  // reads it too. A ToolError when the file is no ramp module.
  explicit GlideSession(const std::string& path, bool virtualClock = false);
  ~GlideSession();
  GlideSession(const GlideSession&) = delete;
  GlideSession& operator=(const GlideSession&) = delete;

  const std::string& moduleName() const { return module.name; }
  ValueForm form() const { return valueForm; }

  // Initialises the instance as new; a list module first gets `listText` on
  // pin 3, whose item list it reads in Initialise.
  void initialise(const std::optional<std::string>& listText);
  // After initialise: the items of the value pins (list modules) and of the
  // Passing Mode pin.
  ListItems valueItems() const;
  ListItems modeItems() const;
  // Whether the module is a Curve module (pin 5 "Curve", as its manifest row
  // says), and the items of that pin.
  bool hasCurvePin() const { return curvePin; }
  ListItems curveItems() const;

  // Sets Morph Time and passing mode, shows the start value on the destination
  // side, changes the source side to the target and runs the ticker until the
  // module writes 0 to it, or the safety timeout passes.
  GlideTrace run(const GlideSettings& settings, GlideObserver& observer);

private:
  // Makes a change while the glide runs and says what it did.
  std::string makeChange(const MidGlideChange& change, const GlideTrace& trace);

  ModuleFile module; // outlives the host, which closes the instance first
  SessionClock clock;
  host::ReferenceHost host{clock};
  host::Instance* instance = nullptr;
  ValueForm valueForm = ValueForm::Float;
  bool curvePin = false;
  bool startedGlide = false; // by the change makeChange made last
};

} // namespace zav::tool
