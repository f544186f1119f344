// A second, independent model of the glide arithmetic, written from the
// documented steps and not from the modules' code: the fuzz harness compares
// every value a module writes during a glide with it.
//
// GlideTiming is the engine part that every kind shares: Morph Time, the
// progress table and the tick's time arithmetic. One small model per value
// kind then says what a glide start and a pass-through keep, what a tick step
// writes and what the finish writes. Values travel as the host stores them
// (zav::host::PinCell): 32 bits for numbers, bytes for texts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/reference_host.h"
#include "host/value_kinds.h"

namespace zav::fuzz {

using host::PinCell;

class GlideTiming {
public:
  // The state a module object starts with: every number 0, the table empty.
  GlideTiming();

  // Morph Time as read from pin 1, in milliseconds, unchecked.
  void applyMorphTime(std::int32_t ms);
  // Initialise fills the progress table; before it every entry is 0.
  void fillTable() { tableFilled = true; }
  // The curve a glide reads, from pin 5's value as a Curve module last read
  // it: its low 16 bits, 1 Ease In, 2 Ease Out, 3 Ease In-Out, 4 Exponential
  // where the module's list goes that far (`exponentialListed`), anything
  // else (and every module without the pin) the straight line. Exponential
  // reads the straight line too; the kind turns its progress into a ratio.
  void selectCurve(std::int32_t curvePinValue, bool exponentialListed = false);
  bool exponential() const { return exponentialCurve; }

  std::int32_t morphTimeMs() const { return morphMs; }

  // A tick `elapsedMs` after the glide start (the 32-bit clock difference):
  // the progress to write, or nothing when the tick finishes the glide.
  std::optional<float> tableProgress(std::int32_t elapsedMs) const;
  // The Bool kind's tick: nothing when it finishes, else whether the switch
  // to the target has come.
  std::optional<bool> boolSwitched(std::int32_t elapsedMs) const;

private:
  float tableEntry(std::int32_t index) const;

  std::int32_t morphMs = 0;
  float morphSec = 0.0f;
  float rate = 0.0f;
  bool tableFilled = false;
  std::int16_t curve = 0;
  bool exponentialCurve = false;
};

// A list text as the host answered a read of it: the pin's text and how the
// host filled the module's buffer of `capacity` code units.
struct ListTextAnswer {
  std::u16string pinText;
  std::size_t capacity = 0;
  char16_t filler = 0; // not 0: the rest of the buffer filled with it, unterminated
  bool unterminated = false;
};

// One kind's part. Values are what the module read (from, to, the value
// passed on) and what it is expected to write.
class KindModel {
public:
  virtual ~KindModel() = default;
  // Whether the glides started from now on have the Exponential curve; only
  // the kinds that glide by ratio look.
  void selectExponential(bool exponential) { exponentialCurve = exponential; }
  // A glide from the destination's value to the source's.
  virtual void startGlide(const PinCell& from, const PinCell& to) = 0;
  // A pass-through during or outside a glide: the value passed becomes the
  // glide's start and target.
  virtual void pass(const PinCell& value) = 0;
  // What a pass-through writes to the other side.
  virtual PinCell passedOn(const PinCell& value) const { return value; }
  // What a tick step writes; nothing when the tick finishes the glide.
  virtual std::optional<PinCell> step(const GlideTiming& timing, std::int32_t elapsedMs) const = 0;
  // The other value a tick step may write, when there is one: an exponential
  // step whose exact value lies so close to a rounding boundary that an exp
  // and a log within one unit in the last place, as the arithmetic allows,
  // may put it on either side.
  virtual std::optional<PinCell> stepWithinRounding(const GlideTiming& /*timing*/,
                                                    std::int32_t /*elapsedMs*/) const {
    return std::nullopt;
  }
  // What the finish writes to both sides.
  virtual PinCell finish() const = 0;
  // The glide's ends, in words, for reports.
  virtual std::string describe() const = 0;
  // The list text the List kind parses into items; the others have none.
  virtual void setListText(ListTextAnswer /*answer*/) {}

protected:
  bool exponentialCurve = false;
};

// The model of a kind's glide rule (host/value_kinds.h).
std::unique_ptr<KindModel> makeKindModel(host::GlideRule rule);

// Whether a write matches the model's value for this kind of pin: the same
// bits (any NaN matching any NaN for floats), the same bytes for texts.
bool sameWrite(const PinCell& written, const PinCell& expected);

// The items of a list text, as item values (the low 16 bits of each number).
std::vector<std::int16_t> listItemValues(const std::string& text);
// The list text a module received, narrowed as it narrows: read up to the
// first terminator within its buffer, in UTF-8 within the same capacity with
// room for a terminator, cut after the last whole character that fits.
std::string receivedListText(const ListTextAnswer& answer);

} // namespace zav::fuzz
