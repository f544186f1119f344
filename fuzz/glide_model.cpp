#include "fuzz/glide_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace zav::fuzz {
namespace {

// Milliseconds to seconds: 0.001 taken in single precision, the products
// formed in double precision.
constexpr double kSecondsPerMs = 0.001f;
constexpr std::int32_t kLastTableStep = 4095;
// Just below a half, in single precision: the table index is the position
// less this, rounded to nearest.
constexpr double kIndexShift = 0.4999999f;
// Added before the rounding of every whole-number step, so that an exact half
// goes up: 3 × 2^−25.
constexpr double kHalfUpNudge = 0x3p-25;

float asFloat(std::uint32_t bits) {
  PinCell cell;
  cell.bits = bits;
  return cell.asFloat();
}

PinCell floatCell(float value) {
  PinCell cell;
  cell.type = PinDataType::Float;
  cell.setFloat(value);
  return cell;
}

PinCell intCell(PinDataType type, std::int32_t value) {
  PinCell cell;
  cell.type = type;
  cell.setInt(value);
  return cell;
}

// The conversion of a double to int32 as the processor's own instruction does
// it: a NaN or a value outside the int32 range gives INT32_MIN.
std::int32_t processorInt32(double value) {
  if (!(value >= -0x1p31 && value < 0x1p31)) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// x + 3 × 2^−25 in double precision, rounded to nearest, ties to even (the
// default rounding mode, which std::nearbyint uses). A NaN gives 0: the modules
// settled this, as the processor's conversion (INT32_MIN) is undefined in the
// language; for the text and list kinds the two agree anyway, as INT32_MIN
// has no low 16 bits. Beyond ±2^62 the result saturates; a tick's progress
// stays near 0..1 (or is a NaN), so only the Int kind ever gets far out.
std::int64_t roundHalfUp(float x) {
  if (std::isnan(x)) {
    return 0;
  }
  const double rounded = std::nearbyint(static_cast<double>(x) + kHalfUpNudge);
  constexpr double limit = 0x1p62;
  if (rounded >= limit) {
    return std::int64_t{1} << 62;
  }
  if (rounded <= -limit) {
    return -(std::int64_t{1} << 62);
  }
  return static_cast<std::int64_t>(rounded);
}

// The Int kind's steps saturate at the int32 limits: a glide toward
// 2147483647 holds 2^31 in single precision, and the modules settled that such
// a step ends on the nearest limit rather than on INT32_MIN.
std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(
      std::max<std::int64_t>(value, std::numeric_limits<std::int32_t>::min()),
      std::numeric_limits<std::int32_t>::max()));
}

std::int16_t low16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value)));
}

std::int8_t low8(std::int64_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value)));
}

// A pin text as the module reads it: up to its first zero byte.
std::string textOf(const PinCell& cell) { return std::string(cell.text.c_str()); }

// The value a table kind's step reaches: the start plus the table's progress
// times the delta, in double precision, stored as single; none when the step
// writes nothing.
std::optional<float> tableStepValue(const GlideTiming& timing, std::int32_t elapsedMs,
                                    float startValue, float delta) {
  const std::optional<float> progress = timing.tableProgress(elapsedMs);
  if (!progress) {
    return std::nullopt;
  }
  return static_cast<float>(static_cast<double>(startValue) +
                            static_cast<double>(*progress) * delta);
}

// An exponential glide, from the stated arithmetic: at its start, when its
// ends (as stored) are finite, non-zero, of one sign and different, r =
// log(target / start) in double precision; each step start × exp(progress ×
// r) in double precision, limited to the closed interval between the ends as
// stored at the step, rounded to single precision. Ends without a ratio make
// the glide Linear. The modules settled the step of a progress without a
// value (a NaN, only before the start under Morph Time 0): the start.
class RatioRule {
public:
  void begin(bool exponential, float startValue, float targetValue) {
    byRatio = exponential && std::isfinite(startValue) && std::isfinite(targetValue) &&
              startValue != 0.0f && targetValue != 0.0f &&
              std::signbit(startValue) == std::signbit(targetValue) && startValue != targetValue;
    logRatio = byRatio ? std::log(static_cast<double>(targetValue) / startValue) : 0.0;
  }
  bool active() const { return byRatio; }

  // The step and, when the exact value lies within the error that exp and log
  // may make of a rounding boundary, the value on its other side.
  struct Step {
    float value;
    std::optional<float> otherSide;
  };
  Step step(float startValue, float targetValue, float progress) const {
    if (std::isnan(progress)) {
      return {startValue, std::nullopt};
    }
    const double y = startValue * std::exp(static_cast<double>(progress) * logRatio);
    const auto limited = [&](double value) {
      const double low = std::fmin(startValue, targetValue);
      const double high = std::fmax(startValue, targetValue);
      if (std::isnan(startValue) || std::isnan(targetValue)) {
        return startValue; // a NaN passed on during the glide: the step shows it
      }
      return static_cast<float>(std::isnan(value) ? low : std::fmin(std::fmax(value, low), high));
    };
    // exp and log within one unit in the last place each, r up to ±200: the
    // step's relative error stays below 2^-43.
    constexpr double kSlack = 0x1p-40;
    const float value = limited(y);
    const float below = limited(y * (1.0 - kSlack));
    const float above = limited(y * (1.0 + kSlack));
    std::optional<float> otherSide;
    if (std::memcmp(&below, &value, sizeof value) != 0) {
      otherSide = below;
    } else if (std::memcmp(&above, &value, sizeof value) != 0) {
      otherSide = above;
    }
    return {value, otherSide};
  }

private:
  bool byRatio = false;
  double logRatio = 0.0;
};

std::string describeGlide(float startValue, float targetValue, float delta, int digits) {
  std::ostringstream out;
  out.precision(digits);
  out << "from " << startValue << " to " << targetValue << " (delta " << delta << ")";
  return out.str();
}

class FloatModel : public KindModel {
public:
  void startGlide(const PinCell& from, const PinCell& to) override {
    startValue = asFloat(from.bits);
    targetValue = asFloat(to.bits);
    delta = static_cast<float>(static_cast<double>(targetValue) - static_cast<double>(startValue));
    ratio.begin(exponentialCurve, startValue, targetValue);
  }
  // The delta and the ratio stay: the glide runs on from and toward the
  // value passed.
  void pass(const PinCell& value) override { startValue = targetValue = asFloat(value.bits); }
  std::optional<PinCell> step(const GlideTiming& timing, std::int32_t elapsedMs) const override {
    const std::optional<float> progress = timing.tableProgress(elapsedMs);
    if (!progress) {
      return std::nullopt;
    }
    if (ratio.active()) {
      return floatCell(ratio.step(startValue, targetValue, *progress).value);
    }
    if (!mendsOverflow || !std::isinf(delta)) {
      return floatCell(static_cast<float>(startValue + static_cast<double>(*progress) * delta));
    }
    // The difference overflowed single precision. Between finite ends the step
    // is formed from the difference in double precision; from or to an
    // infinity it shows the start until the finish.
    if (!std::isfinite(startValue) || !std::isfinite(targetValue)) {
      return floatCell(startValue);
    }
    const double wide = static_cast<double>(targetValue) - static_cast<double>(startValue);
    return floatCell(static_cast<float>(startValue + static_cast<double>(*progress) * wide));
  }
  std::optional<PinCell> stepWithinRounding(const GlideTiming& timing,
                                            std::int32_t elapsedMs) const override {
    const std::optional<float> progress = timing.tableProgress(elapsedMs);
    if (!progress || !ratio.active()) {
      return std::nullopt;
    }
    const std::optional<float> other = ratio.step(startValue, targetValue, *progress).otherSide;
    return other ? std::optional<PinCell>(floatCell(*other)) : std::nullopt;
  }
  PinCell finish() const override { return floatCell(targetValue); }
  std::string describe() const override {
    return describeGlide(startValue, targetValue, delta, 9) + (ratio.active() ? " by ratio" : "");
  }

protected:
  // The Float kind mends a glide whose difference overflows; the test-only
  // downward kind keeps the plain arithmetic.
  bool mendsOverflow = true;

private:
  float startValue = 0.0f;
  float targetValue = 0.0f;
  float delta = 0.0f;
  RatioRule ratio;
};

// The test-only falling Float: a fall glides as a Float does; a rise starts
// on its end, with no delta.
class DownwardOnlyModel final : public FloatModel {
public:
  DownwardOnlyModel() { mendsOverflow = false; }
  void startGlide(const PinCell& from, const PinCell& to) override {
    const bool rise = asFloat(to.bits) > asFloat(from.bits);
    FloatModel::startGlide(rise ? to : from, to);
  }
};

// Int values glide in single precision; a pass-through writes the int32 read.
class IntModel final : public KindModel {
public:
  void startGlide(const PinCell& from, const PinCell& to) override {
    startValue = static_cast<float>(from.asInt());
    targetValue = static_cast<float>(to.asInt());
    // The exact int32 less the rounded start.
    delta = static_cast<float>(static_cast<double>(to.asInt()) - static_cast<double>(startValue));
    ratio.begin(exponentialCurve, startValue, targetValue);
  }
  void pass(const PinCell& value) override {
    startValue = targetValue = static_cast<float>(value.asInt());
  }
  PinCell passedOn(const PinCell& value) const override {
    return intCell(PinDataType::Int, value.asInt());
  }
  std::optional<PinCell> step(const GlideTiming& timing, std::int32_t elapsedMs) const override {
    if (ratio.active()) {
      const std::optional<float> progress = timing.tableProgress(elapsedMs);
      if (!progress) {
        return std::nullopt;
      }
      return whole(ratio.step(startValue, targetValue, *progress).value);
    }
    const std::optional<float> value = tableStepValue(timing, elapsedMs, startValue, delta);
    if (!value) {
      return std::nullopt;
    }
    return whole(*value);
  }
  std::optional<PinCell> stepWithinRounding(const GlideTiming& timing,
                                            std::int32_t elapsedMs) const override {
    const std::optional<float> progress = timing.tableProgress(elapsedMs);
    if (!progress || !ratio.active()) {
      return std::nullopt;
    }
    const RatioRule::Step step = ratio.step(startValue, targetValue, *progress);
    if (!step.otherSide || whole(*step.otherSide).bits == whole(step.value).bits) {
      return std::nullopt;
    }
    return whole(*step.otherSide);
  }
  // Truncated toward zero; 2^31 (a glide toward 2147483584..2147483647) ends on
  // 2147483647, as the modules settled.
  PinCell finish() const override {
    return intCell(PinDataType::Int, clampToInt32(static_cast<std::int64_t>(targetValue)));
  }
  std::string describe() const override {
    return describeGlide(startValue, targetValue, delta, 10) + (ratio.active() ? " by ratio" : "");
  }

private:
  static PinCell whole(float value) {
    return intCell(PinDataType::Int, clampToInt32(roundHalfUp(value)));
  }

  float startValue = 0.0f;
  float targetValue = 0.0f;
  float delta = 0.0f;
  RatioRule ratio;
};

// No intermediate values: the start until the switch, then the target.
class BoolModel final : public KindModel {
public:
  void startGlide(const PinCell& from, const PinCell& to) override {
    startValue = from.bits != 0;
    targetValue = to.bits != 0;
  }
  void pass(const PinCell& value) override { startValue = targetValue = value.bits != 0; }
  PinCell passedOn(const PinCell& value) const override { return truth(value.bits != 0); }
  std::optional<PinCell> step(const GlideTiming& timing, std::int32_t elapsedMs) const override {
    const std::optional<bool> switched = timing.boolSwitched(elapsedMs);
    if (!switched) {
      return std::nullopt;
    }
    return truth(*switched ? targetValue : startValue);
  }
  PinCell finish() const override { return truth(targetValue); }
  std::string describe() const override {
    return std::string("from ") + (startValue ? "true" : "false") + " to " +
           (targetValue ? "true" : "false");
  }

private:
  static PinCell truth(bool value) { return intCell(PinDataType::Bool, value ? 1 : 0); }

  bool startValue = false;
  bool targetValue = false;
};

// Each byte position counts from its start code to its target code; codes
// below 32 are left out of the text.
class TextModel final : public KindModel {
public:
  void startGlide(const PinCell& from, const PinCell& to) override {
    startText = textOf(from);
    targetText = textOf(to);
    const std::size_t length = std::max(startText.size(), targetText.size());
    startCodes.assign(length, kFiller);
    targetCodes.assign(length, kFiller);
    for (std::size_t i = 0; i < startText.size(); ++i) {
      startCodes[i] = code(startText[i]);
    }
    for (std::size_t i = 0; i < targetText.size(); ++i) {
      targetCodes[i] = code(targetText[i]);
    }
  }
  // The codes stay: later steps go on with the old glide's texts.
  void pass(const PinCell& value) override { startText = targetText = textOf(value); }
  PinCell passedOn(const PinCell& value) const override { return textCell(textOf(value)); }
  std::optional<PinCell> step(const GlideTiming& timing, std::int32_t elapsedMs) const override {
    const std::optional<float> progress = timing.tableProgress(elapsedMs);
    if (!progress) {
      return std::nullopt;
    }
    std::string text;
    text.reserve(startCodes.size());
    for (std::size_t i = 0; i < startCodes.size(); ++i) {
      const std::int32_t difference = targetCodes[i] - startCodes[i];
      const auto x = static_cast<float>(difference * static_cast<double>(*progress));
      const std::int8_t shown = low8(startCodes[i] + roundHalfUp(x));
      if (shown >= kFirstShown) {
        text.push_back(static_cast<char>(shown));
      }
    }
    return textCell(text);
  }
  PinCell finish() const override { return textCell(targetText); }
  std::string describe() const override {
    return "from a text of " + std::to_string(startCodes.size()) + " positions toward \"" +
           targetText.substr(0, 40) + "\"";
  }

private:
  static constexpr std::int16_t kFiller = 31;
  static constexpr std::int8_t kFirstShown = 32;

  static std::int16_t code(char byte) { return low8(static_cast<unsigned char>(byte)); }
  static PinCell textCell(std::string text) {
    PinCell cell;
    cell.type = PinDataType::Text;
    cell.text = std::move(text);
    return cell;
  }

  std::string startText;
  std::string targetText;
  std::vector<std::int16_t> startCodes;
  std::vector<std::int16_t> targetCodes;
};

// Glides over list positions and writes item values.
class ListModel final : public KindModel {
public:
  // Parsed when a glide first needs the items: most lists are never glided over.
  void setListText(ListTextAnswer answer) override {
    unparsed = std::move(answer);
    parsedItems.clear();
  }
  void startGlide(const PinCell& from, const PinCell& to) override {
    startPosition = indexOfValue(from.asInt());
    target = indexOfValue(to.asInt());
    positionDelta = low16(target - startPosition);
  }
  // The modules settled the open point of a value passed on during a glide:
  // the glide then ends on the item passed, so the value is kept as that
  // item's position (its own low 16 bits when it names no item).
  void pass(const PinCell& value) override {
    const std::int16_t found = indexOfValue(value.asInt());
    target = found >= 0 ? found : low16(value.asInt());
    startPosition = target;
  }
  PinCell passedOn(const PinCell& value) const override {
    return intCell(PinDataType::List, value.asInt());
  }
  std::optional<PinCell> step(const GlideTiming& timing, std::int32_t elapsedMs) const override {
    const std::optional<float> progress = timing.tableProgress(elapsedMs);
    if (!progress) {
      return std::nullopt;
    }
    const auto position =
        static_cast<float>(startPosition + positionDelta * static_cast<double>(*progress));
    return intCell(PinDataType::List, valueAtPosition(low16(roundHalfUp(position))));
  }
  PinCell finish() const override { return intCell(PinDataType::List, valueAtPosition(target)); }
  std::string describe() const override {
    return "from position " + std::to_string(startPosition) + " to position " +
           std::to_string(target) + " of " + std::to_string(items().size()) + " items";
  }

private:
  const std::vector<std::int16_t>& items() const {
    if (unparsed) {
      parsedItems = listItemValues(receivedListText(*unparsed));
      if (parsedItems.empty()) {
        parsedItems.assign(1, 0); // the placeholder item
      }
      unparsed.reset();
    }
    return parsedItems;
  }

  std::int16_t indexOfValue(std::int32_t value) const {
    for (std::size_t i = 0; i < items().size(); ++i) {
      if (items()[i] == low16(value)) {
        return static_cast<std::int16_t>(i);
      }
    }
    return -1;
  }
  // A module that never parsed a list (no Initialise yet) has no item: the
  // modules settled on 0 there.
  std::int16_t valueAtPosition(std::int16_t position) const {
    if (items().empty()) {
      return 0;
    }
    if (position < 0) {
      return items().front();
    }
    return items()[std::min(static_cast<std::size_t>(position), items().size() - 1)];
  }

  mutable std::optional<ListTextAnswer> unparsed;
  mutable std::vector<std::int16_t> parsedItems;
  std::int16_t startPosition = 0;
  std::int16_t target = 0;
  std::int16_t positionDelta = 0;
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  return 99;
}

// Automatic base after optional white space and sign; stops at the first
// character that is no digit of the base; saturates at the int32 limits.
std::int32_t convertValueText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    base = 8;
    const bool hexPrefix = i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           digitValue(text[i + 2]) < 16;
    if (hexPrefix) {
      base = 16;
      i += 2;
    }
  }
  std::int64_t magnitude = 0;
  for (; i < text.size() && digitValue(text[i]) < base; ++i) {
    magnitude =
        std::min<std::int64_t>(magnitude * base + digitValue(text[i]), std::int64_t{1} << 40);
  }
  return clampToInt32(negative ? -magnitude : magnitude);
}

// A UTF-8 text cut to at most `maxBytes`, after its last whole character that fits.
std::string cutAtCharacter(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) {
    return text;
  }
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  text.resize(end);
  return text;
}

} // namespace

GlideTiming::GlideTiming() = default;

void GlideTiming::applyMorphTime(std::int32_t ms) {
  morphMs = ms;
  morphSec = static_cast<float>(ms * kSecondsPerMs);
  rate = static_cast<float>(1000.0 / ms);
}

void GlideTiming::selectCurve(std::int32_t curvePinValue, bool exponentialListed) {
  curve = low16(curvePinValue);
  exponentialCurve = exponentialListed && curve == 4;
}

// Entry i of the glide's table, computed here entry by entry: the shape of
// x = i × k (k = 1/4095 in single precision) in double precision, rounded to
// single; entries 4095 and 4096 are 1 for every shape (for the straight line
// entry 4095 is i × k itself, which is exactly 1).
float GlideTiming::tableEntry(std::int32_t index) const {
  if (!tableFilled) {
    return 0.0f;
  }
  if (index > kLastTableStep) {
    return 1.0f;
  }
  const double step = static_cast<float>(1.0 / kLastTableStep);
  const double x = index * step;
  if (index == kLastTableStep && curve >= 1 && curve <= 3) {
    return 1.0f;
  }
  switch (curve) {
  case 1: // Ease In
    return static_cast<float>(x * x);
  case 2: // Ease Out
    return static_cast<float>(x * (2.0 - x));
  case 3: // Ease In-Out
    return static_cast<float>(x * x * (3.0 - 2.0 * x));
  default: // Linear
    return static_cast<float>(x);
  }
}

std::optional<float> GlideTiming::tableProgress(std::int32_t elapsedMs) const {
  const double seconds = elapsedMs * kSecondsPerMs;
  const auto elapsedSec = static_cast<float>(seconds);
  const auto position = static_cast<float>(seconds * rate * kLastTableStep);
  std::int32_t index =
      processorInt32(std::nearbyint(static_cast<double>(position) - kIndexShift)) & kLastTableStep;
  const auto fraction = static_cast<float>(static_cast<double>(position) - index);
  if (position > kLastTableStep) {
    index = kLastTableStep;
  }
  const auto progress = static_cast<float>((1.0 - fraction) * tableEntry(index) +
                                           static_cast<double>(fraction) * tableEntry(index + 1));
  // Morph Time 0 in the start's own millisecond leaves the position without a
  // value (0 × infinity); the modules settled that such a tick finishes the
  // glide, as any later one does.
  if (elapsedSec <= morphSec && !std::isnan(position)) {
    return progress;
  }
  return std::nullopt;
}

// Both tests read the unrounded time; in the start's millisecond with Morph
// Time 0 the position is a NaN, which is no switch, and the step writes.
std::optional<bool> GlideTiming::boolSwitched(std::int32_t elapsedMs) const {
  const double seconds = elapsedMs * kSecondsPerMs;
  const double position = seconds * rate * kLastTableStep;
  if (!(seconds <= morphSec)) {
    return std::nullopt;
  }
  return position > 2047;
}

std::unique_ptr<KindModel> makeKindModel(host::GlideRule rule) {
  switch (rule) {
  case host::GlideRule::StraightLine:
    return std::make_unique<FloatModel>();
  case host::GlideRule::WholeNumbers:
    return std::make_unique<IntModel>();
  case host::GlideRule::HalfwaySwitch:
    return std::make_unique<BoolModel>();
  case host::GlideRule::CharacterCodes:
    return std::make_unique<TextModel>();
  case host::GlideRule::ListItems:
    return std::make_unique<ListModel>();
  case host::GlideRule::DownwardOnly:
    return std::make_unique<DownwardOnlyModel>();
  }
  return nullptr;
}

bool sameWrite(const PinCell& written, const PinCell& expected) {
  switch (expected.type) {
  case PinDataType::Float:
    return written.bits == expected.bits ||
           (std::isnan(written.asFloat()) && std::isnan(expected.asFloat()));
  case PinDataType::Text:
    return written.text == expected.text;
  default:
    return written.bits == expected.bits;
  }
}

std::vector<std::int16_t> listItemValues(const std::string& text) {
  std::vector<std::int16_t> values;
  std::uint32_t number = 0; // wraps at 32 bits
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string candidate = text.substr(begin, end - begin);
    begin = end + 1;
    if (candidate.empty()) {
      continue;
    }
    const std::size_t equals = candidate.find('=', 1);
    if (equals != std::string::npos) {
      // The name ends at the first "=", wherever it is; but only an "=" after
      // the first character makes a value text.
      const std::size_t first = candidate.find('=');
      number = static_cast<std::uint32_t>(convertValueText(candidate.substr(first + 1)));
    }
    values.push_back(low16(number));
    ++number;
  }
  return values;
}

} // namespace zav::fuzz

namespace zav::fuzz {

std::string receivedListText(const ListTextAnswer& answer) {
  if (answer.capacity == 0) {
    return {};
  }
  std::u16string buffer;
  if (answer.filler != 0) {
    buffer = answer.pinText.substr(0, answer.capacity);
    buffer.append(answer.capacity - buffer.size(), answer.filler);
  } else if (answer.unterminated && answer.pinText.size() >= answer.capacity) {
    buffer = answer.pinText.substr(0, answer.capacity);
  } else {
    buffer = answer.pinText.substr(0, answer.capacity - 1);
  }
  buffer.resize(std::min(buffer.size(), buffer.find(u'\0')));
  // The reference host's narrowing is UTF-8 with a lone surrogate as U+FFFD,
  // as the modules narrow off Windows.
  return cutAtCharacter(host::narrow(buffer), answer.capacity - 1);
}

} // namespace zav::fuzz
