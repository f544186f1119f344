#include "host/tool/trace_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

constexpr double kWidth = 820;
constexpr double kHeight = 420;
constexpr double kPlotLeft = 130;
constexpr double kPlotRight = kWidth - 30;
constexpr double kPlotTop = 66;
constexpr double kPlotBottom = kHeight - 56;
constexpr double kCharWidth = 6.7; // of the 11 px monospace labels
constexpr std::size_t kLabelChars = 16;
constexpr std::size_t kMostDots = 300;
constexpr std::size_t kMostItemLabels = 16;
constexpr int kFillerCode = 31;

// A labelled height on the value axis.
struct Level {
  double at;
  std::string label;
};

// How the destination's values map onto the value axis.
struct ValueAxis {
  std::vector<double> heights; // one per sample; NaN leaves a gap
  double low = 0.0;
  double high = 1.0;
  std::vector<Level> levels;
  bool steps = false;
  std::string title;
};

struct Box {
  double left, top, right, bottom;
  bool overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::string shortNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string escaped(const std::string& text) {
  std::string xml;
  for (const char c : printable(text)) {
    switch (c) {
    case '&':
      xml += "&amp;";
      break;
    case '<':
      xml += "&lt;";
      break;
    case '>':
      xml += "&gt;";
      break;
    case '"':
      xml += "&quot;";
      break;
    default:
      xml += c;
    }
  }
  return xml;
}

// At most `most` characters of the printable text, "..." marking a cut. Only
// the bytes that can show are made printable: the time is that of the label,
// not of the text.
std::string clipped(const std::string& text, std::size_t most = kLabelChars) {
  // A character becomes at most 4 bytes of the text, and one byte at most 4
  // printable characters ("\xNN").
  // A longer text has more than `most` characters.
  const bool whole = text.size() <= 4 * most + 4;
  const std::string shown = printable(whole ? text : text.substr(0, 4 * most + 4));
  if (whole && characterCount(shown) <= most) {
    return shown;
  }
  return firstCharacters(shown, most - 3) + "...";
}

double niceStep(double span, int wanted) {
  const double raw = span / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double multiple : {1.0, 2.0, 5.0}) {
    if (raw <= multiple * power) {
      return multiple * power;
    }
  }
  return 10.0 * power;
}

// The multiples of `step` from `low` to `high`, counted as whole steps so that
// the count is bounded whatever the values' magnitude (adding a step that is
// below a value's precision would never get anywhere).
std::vector<double> ticks(double low, double high, double step) {
  constexpr double kMostTicks = 64;
  std::vector<double> at;
  const double first = std::ceil(low / step);
  const double last = std::floor(high / step + 1e-9);
  if (!(first <= last) || last - first > kMostTicks) {
    return at;
  }
  for (double k = first; k <= last; k += 1.0) {
    const double value = k * step;
    if (at.empty() || value != at.back()) {
      at.push_back(value);
    }
  }
  return at;
}

double numberOf(const PinValue& value) {
  return value.form == ValueForm::Float ? static_cast<double>(value.number) : value.whole;
}

// The samples of both sides in time order: one per tick, and the moment right
// after a change made during the glide, which comes before a tick due at the
// same time.
std::vector<TraceSample> bothSidesSamples(const GlideTrace& trace) {
  std::vector<TraceSample> samples = trace.samples;
  if (trace.afterChange) {
    const auto later = std::find_if(samples.begin(), samples.end(), [&](const TraceSample& sample) {
      return sample.timeMs >= trace.afterChange->timeMs;
    });
    samples.insert(later, *trace.afterChange);
  }
  return samples;
}

ValueAxis numberAxis(const GlideTrace& trace) {
  ValueAxis axis;
  axis.title = "value";
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  auto include = [&](double value) {
    if (std::isfinite(value)) {
      low = std::min(low, value);
      high = std::max(high, value);
    }
  };
  for (const TraceSample& sample : trace.samples) {
    const double value = numberOf(sample.value);
    axis.heights.push_back(std::isfinite(value) ? value : std::nan(""));
    include(value);
  }
  for (const TraceSample& sample : bothSidesSamples(trace)) {
    include(numberOf(sample.value));
    include(numberOf(sample.sourceValue));
  }
  include(numberOf(trace.from));
  include(numberOf(trace.to));
  if (!(low <= high)) {
    low = 0.0;
    high = 1.0;
  }
  if (low == high) {
    // A span the doubles can tell apart, however large the value.
    const double pad = std::max(1.0, std::abs(low) * 0.1);
    low -= pad;
    high += pad;
  }
  const double step = niceStep(high - low, 6);
  axis.low = low - 0.06 * (high - low);
  axis.high = high + 0.06 * (high - low);
  for (const double at : ticks(axis.low, axis.high, step)) {
    axis.levels.push_back(Level{at, shortNumber(std::abs(at) < step * 1e-9 ? 0.0 : at)});
  }
  return axis;
}

ValueAxis boolAxis(const GlideTrace& trace) {
  ValueAxis axis;
  axis.steps = true;
  axis.low = -0.25;
  axis.high = 1.25;
  axis.levels = {Level{0.0, "false"}, Level{1.0, "true"}};
  for (const TraceSample& sample : trace.samples) {
    axis.heights.push_back(sample.value.truth() ? 1.0 : 0.0);
  }
  return axis;
}

ValueAxis listAxis(const GlideTrace& trace) {
  ValueAxis axis;
  axis.steps = true;
  axis.title = "item";
  std::vector<bool> visited(trace.items.size(), false);
  bool noItem = false;
  for (const TraceSample& sample : trace.samples) {
    const int position = positionOfValue(trace.items, sample.value.whole);
    axis.heights.push_back(position);
    if (position < 0) {
      noItem = true;
    } else {
      visited[static_cast<std::size_t>(position)] = true;
    }
  }
  const std::size_t count = trace.items.size();
  const std::size_t every =
      std::max<std::size_t>(1, (count + kMostItemLabels - 1) / kMostItemLabels);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % every == 0 || visited[i]) {
      axis.levels.push_back(Level{static_cast<double>(i), clipped(trace.items[i].name)});
    }
  }
  if (noItem) {
    axis.levels.push_back(Level{-1.0, "(no item)"});
  }
  axis.low = noItem ? -1.5 : -0.5;
  axis.high = std::max<double>(static_cast<double>(count) - 0.5, axis.low + 1.0);
  return axis;
}

ValueAxis textAxis(const GlideTrace& trace) {
  ValueAxis axis;
  axis.steps = true;
  axis.title = "share of the way in character codes";
  axis.low = -0.1;
  axis.high = 1.1;
  axis.levels = {Level{0.0, "\"" + clipped(trace.from.text, kLabelChars - 6) + "\" 0%"},
                 Level{0.25, "25%"}, Level{0.5, "50%"}, Level{0.75, "75%"},
                 Level{1.0, "\"" + clipped(trace.to.text, kLabelChars - 6) + "\" 100%"}};
  for (const TraceSample& sample : trace.samples) {
    axis.heights.push_back(textCloseness(trace.from.text, trace.to.text, sample.value.text));
  }
  return axis;
}

ValueAxis valueAxis(const GlideTrace& trace) {
  switch (trace.form) {
  case ValueForm::Bool:
    return boolAxis(trace);
  case ValueForm::List:
    return listAxis(trace);
  case ValueForm::Text:
    return textAxis(trace);
  default:
    return numberAxis(trace);
  }
}

std::string endNote(const GlideTrace& trace) {
  switch (trace.end) {
  case GlideEnd::Finished:
    return "finished after " + std::to_string(trace.samples.back().timeMs) + " ms";
  case GlideEnd::PassedAtOnce:
    return "passed at once, no glide";
  case GlideEnd::NotStarted:
    return "no glide started";
  case GlideEnd::TimedOut:
    return "did not finish";
  }
  return "";
}

// What a change made during the glide set, in a few words.
std::string changeLabel(const MidGlideChange& change, const ListItems& items) {
  switch (change.target) {
  case MidGlideChange::Target::MorphTime:
    return "Morph Time set to " + std::to_string(change.number) + " ms";
  case MidGlideChange::Target::PassingMode:
    return "passing mode set to " + std::to_string(change.number);
  case MidGlideChange::Target::Curve:
    return "Curve set to " + std::to_string(change.number);
  case MidGlideChange::Target::Left:
    return "left set to " + shortValue(change.value, items, 16);
  case MidGlideChange::Target::Right:
    return "right set to " + shortValue(change.value, items, 16);
  }
  return "";
}

class SvgPlot {
public:
  SvgPlot(const GlideTrace& trace) : trace(trace), axis(valueAxis(trace)) {
    const std::int64_t lastMs = trace.samples.empty() ? 0 : trace.samples.back().timeMs;
    timeEnd = static_cast<double>(std::max<std::int64_t>({morphTimeEndMs(), lastMs, 1}));
  }

  std::string render() {
    svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" +
           number(kHeight) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    headings();
    grid();
    morphTimeMark();
    if (showsBothSides()) {
      changeMark();
      bothSides();
    } else {
      curve();
    }
    if (trace.form == ValueForm::Text) {
      textLabels();
    }
    glidingBand();
    svg += "</svg>\n";
    return svg;
  }

private:
  double x(double ms) const { return kPlotLeft + ms / timeEnd * (kPlotRight - kPlotLeft); }
  double y(double height) const {
    return kPlotBottom - (height - axis.low) / (axis.high - axis.low) * (kPlotBottom - kPlotTop);
  }

  // Pin 6 "Gliding" of a module that has it: a band under the time labels,
  // filled from each sample that shows 1 to the next.
  void glidingBand() {
    if (trace.samples.empty() || !trace.samples.front().gliding) {
      return;
    }
    constexpr double top = kPlotBottom + 24;
    constexpr double height = 7;
    svg += "<text x=\"" + number(kPlotLeft - 6) + "\" y=\"" + number(top + height) +
           "\" text-anchor=\"end\" fill=\"#333\">Gliding</text>\n";
    svg += "<rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(top) + "\" width=\"" +
           number(kPlotRight - kPlotLeft) + "\" height=\"" + number(height) +
           "\" fill=\"none\" stroke=\"#bbb\"/>\n";
    // One rectangle per run of samples showing 1, to the sample after it.
    const std::size_t count = trace.samples.size();
    for (std::size_t i = 0; i + 1 < count; ++i) {
      if (!trace.samples[i].gliding.value_or(false)) {
        continue;
      }
      std::size_t end = i + 1;
      while (end + 1 < count && trace.samples[end].gliding.value_or(false)) {
        ++end;
      }
      const double from = x(static_cast<double>(trace.samples[i].timeMs));
      const double to = x(static_cast<double>(trace.samples[end].timeMs));
      svg += "<rect x=\"" + number(from) + "\" y=\"" + number(top) + "\" width=\"" +
             number(to - from) + "\" height=\"" + number(height) + "\" fill=\"#2ca02c\"/>\n";
      i = end - 1;
    }
  }

  void headings() {
    const std::string destination = sideName(otherSide(trace.source));
    const std::string title = trace.moduleName + ": " + destination + " glides from " +
                              shortValue(trace.from, trace.items, 24) + " to " +
                              shortValue(trace.to, trace.items, 24) +
                              (trace.curveName.empty() ? "" : ", " + trace.curveName);
    const std::string note = "Morph Time " + std::to_string(trace.morphTimeMs) + " ms, " +
                             modeDescription(trace) + ", a tick every " +
                             std::to_string(trace.tickMs) + " ms, " + endNote(trace);
    svg += "<text x=\"" + number(kWidth / 2) +
           "\" y=\"26\" text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\">" +
           escaped(title) + "</text>\n";
    svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"46\" text-anchor=\"middle\" fill=\"#555\">" +
           escaped(note) + "</text>\n";
    svg += "<text x=\"" + number((kPlotLeft + kPlotRight) / 2) + "\" y=\"" + number(kHeight - 14) +
           "\" text-anchor=\"middle\" fill=\"#333\">time since the " + sideName(trace.source) +
           " side changed (ms)</text>\n";
    if (!axis.title.empty()) {
      // Beside the widest level label.
      std::size_t widest = 0;
      for (const Level& level : axis.levels) {
        widest = std::max(widest, characterCount(level.label));
      }
      const std::string left =
          number(std::max(16.0, kPlotLeft - 20 - static_cast<double>(widest) * kCharWidth));
      const std::string middle = number((kPlotTop + kPlotBottom) / 2);
      svg += "<text x=\"" + left + "\" y=\"" + middle +
             "\" text-anchor=\"middle\" fill=\"#333\" transform=\"rotate(-90 " + left + " " +
             middle + ")\">" + escaped(axis.title) + "</text>\n";
    }
  }

  void grid() {
    svg += "<g stroke=\"#e2e2e2\" stroke-width=\"1\">\n";
    const std::vector<double> times = ticks(0.0, timeEnd, niceStep(timeEnd, 8));
    for (const double ms : times) {
      svg += "<line x1=\"" + number(x(ms)) + "\" y1=\"" + number(kPlotTop) + "\" x2=\"" +
             number(x(ms)) + "\" y2=\"" + number(kPlotBottom) + "\"/>\n";
    }
    for (const Level& level : axis.levels) {
      svg += "<line x1=\"" + number(kPlotLeft) + "\" y1=\"" + number(y(level.at)) + "\" x2=\"" +
             number(kPlotRight) + "\" y2=\"" + number(y(level.at)) + "\"/>\n";
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(kPlotTop) + "\" width=\"" +
           number(kPlotRight - kPlotLeft) + "\" height=\"" + number(kPlotBottom - kPlotTop) +
           "\" fill=\"none\" stroke=\"#888\"/>\n";
    svg += "<g fill=\"#333\" text-anchor=\"middle\">\n";
    for (const double ms : times) {
      svg += "<text x=\"" + number(x(ms)) + "\" y=\"" + number(kPlotBottom + 17) + "\">" +
             shortNumber(ms) + "</text>\n";
    }
    svg +=
        "</g>\n<g fill=\"#333\" text-anchor=\"end\" font-family=\"monospace\" font-size=\"11\">\n";
    for (const Level& level : axis.levels) {
      svg += "<text x=\"" + number(kPlotLeft - 6) + "\" y=\"" + number(y(level.at) + 4) + "\">" +
             escaped(level.label) + "</text>\n";
    }
    svg += "</g>\n";
  }

  // Where the Morph Time of the glide that ends the trace runs out: counted
  // from the change that started it, if one did, with the Morph Time last set.
  std::int64_t morphTimeEndMs() const {
    std::int64_t startMs = 0;
    std::int64_t morphTimeMs = trace.morphTimeMs;
    if (trace.change && trace.afterChange) {
      if (trace.changeStartedGlide) {
        startMs = trace.afterChange->timeMs;
      }
      if (trace.change->target == MidGlideChange::Target::MorphTime) {
        morphTimeMs = trace.change->number;
      }
    }
    return morphTimeMs > 0 ? startMs + morphTimeMs : 0;
  }

  void morphTimeMark() {
    if (morphTimeEndMs() <= 0) {
      return;
    }
    const double at = x(static_cast<double>(morphTimeEndMs()));
    svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(kPlotTop) + "\" x2=\"" + number(at) +
           "\" y2=\"" + number(kPlotBottom) + "\" stroke=\"#d62728\" stroke-dasharray=\"5 4\"/>\n";
    // Kept whole inside the picture when the mark is at the plot's right edge.
    const double labelMiddle = std::min(at, kWidth - 40);
    svg += "<text x=\"" + number(labelMiddle) + "\" y=\"" + number(kPlotTop - 5) +
           "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#d62728\">Morph Time</text>\n";
  }

  // A number glide shows both sides: the one that was set and the one that
  // glides, so that a change the mode passes at once, ignores or turns back
  // shows beside the glide.
  bool showsBothSides() const {
    return trace.form == ValueForm::Float || trace.form == ValueForm::Int;
  }

  void changeMark() {
    if (!trace.afterChange || !trace.change) {
      return;
    }
    const std::string what = changeLabel(*trace.change, trace.items);
    const double at = x(static_cast<double>(trace.afterChange->timeMs));
    svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(kPlotTop) + "\" x2=\"" + number(at) +
           "\" y2=\"" + number(kPlotBottom) + "\" stroke=\"#555\" stroke-dasharray=\"2 3\"/>\n";
    svg += "<text x=\"" + number(at + 4) + "\" y=\"" + number(kPlotBottom - 8) +
           "\" font-size=\"11\" fill=\"#333\">" + escaped(what) + "</text>\n";
  }

  // The two sides as lines of their own, with a key: the side that glides in
  // blue, the side that was set in orange.
  void bothSides() {
    std::vector<TraceSample> samples = bothSidesSamples(trace);
    // A change is instant: both sides keep their values up to its time, and
    // the line rises or falls there upright, not from the tick before.
    if (trace.afterChange) {
      const auto after = std::find_if(samples.begin(), samples.end(), [&](const TraceSample& s) {
        return s.timeMs == trace.afterChange->timeMs &&
               sameValue(s.value, trace.afterChange->value) &&
               sameValue(s.sourceValue, trace.afterChange->sourceValue);
      });
      if (after != samples.begin() && after != samples.end()) {
        TraceSample held = *(after - 1);
        held.timeMs = after->timeMs;
        samples.insert(after, held);
      }
    }
    const auto line = [&](bool source, const char* colour, const char* dashes) {
      std::string path;
      bool drawing = false; // a value that is no finite number breaks the line
      for (const TraceSample& sample : samples) {
        const double value = numberOf(source ? sample.sourceValue : sample.value);
        if (!std::isfinite(value)) {
          drawing = false;
          continue;
        }
        path += std::string(path.empty() ? "" : " ") + (drawing ? "L" : "M") +
                number(x(static_cast<double>(sample.timeMs))) + " " + number(y(value));
        drawing = true;
      }
      svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour +
             "\" stroke-width=\"2\" stroke-linejoin=\"round\"" + dashes + "/>\n";
      if (!source && samples.size() <= kMostDots) {
        svg += "<g fill=\"" + std::string(colour) + "\">\n";
        for (const TraceSample& sample : samples) {
          const double value = numberOf(sample.value);
          if (std::isfinite(value)) {
            svg += "<circle cx=\"" + number(x(static_cast<double>(sample.timeMs))) + "\" cy=\"" +
                   number(y(value)) + "\" r=\"2.2\"/>\n";
          }
        }
        svg += "</g>\n";
      }
    };
    line(false, "#1f77b4", "");
    line(true, "#ff7f0e", " stroke-dasharray=\"6 3\"");
    // Each side's key says when the tool set it.
    std::string changedAt;
    std::optional<Side> changedSide;
    if (trace.change && trace.afterChange &&
        (trace.change->target == MidGlideChange::Target::Left ||
         trace.change->target == MidGlideChange::Target::Right)) {
      changedSide = trace.change->target == MidGlideChange::Target::Left ? Side::Left : Side::Right;
      changedAt = std::to_string(trace.afterChange->timeMs) + " ms";
    }
    const Side destination = otherSide(trace.source);
    const std::string keys[] = {
        std::string(sideName(destination)) + " side" +
            (changedSide == destination ? " (set at " + changedAt + ")" : ""),
        std::string(sideName(trace.source)) + " side (set at 0 ms" +
            (changedSide == trace.source ? " and " + changedAt : "") + ")"};
    const char* colours[] = {"#1f77b4", "#ff7f0e"};
    // Above the plot, on the left: the Morph Time's label is on the right.
    double left = kPlotLeft;
    const double baseline = kPlotTop - 5;
    for (int i = 0; i < 2; ++i) {
      svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(baseline - 4) + "\" x2=\"" +
             number(left + 24) + "\" y2=\"" + number(baseline - 4) + "\" stroke=\"" + colours[i] +
             "\" stroke-width=\"2\"" + (i == 1 ? " stroke-dasharray=\"6 3\"" : "") + "/>\n";
      svg += "<text x=\"" + number(left + 30) + "\" y=\"" + number(baseline) +
             "\" font-size=\"11\" fill=\"#333\">" + escaped(keys[i]) + "</text>\n";
      left += 30 + static_cast<double>(keys[i].size()) * kCharWidth + 20;
    }
  }

  void curve() {
    std::string path;
    std::string dots;
    bool drawing = false;
    for (std::size_t i = 0; i < trace.samples.size(); ++i) {
      const double height = axis.heights[i];
      if (std::isnan(height)) {
        drawing = false;
        continue;
      }
      const std::string px = number(x(static_cast<double>(trace.samples[i].timeMs)));
      const std::string py = number(y(height));
      if (!drawing) {
        path += (path.empty() ? "M" : " M") + px + " " + py;
      } else if (axis.steps) {
        path += " H" + px + " V" + py;
      } else {
        path += " L" + px + " " + py;
      }
      drawing = true;
      if (trace.samples.size() <= kMostDots) {
        dots += "<circle cx=\"" + px + "\" cy=\"" + py + "\" r=\"2.2\"/>\n";
      }
    }
    if (!path.empty()) {
      svg += "<path d=\"" + path +
             "\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
    }
    svg += "<g fill=\"#1f77b4\">\n" + dots + "</g>\n";
  }

  // Each new text along the steps, as many as fit without overlapping; the
  // final text always.
  void textLabels() {
    std::vector<std::size_t> changes;
    for (std::size_t i = 0; i < trace.samples.size(); ++i) {
      if (i == 0 || trace.samples[i].value.text != trace.samples[i - 1].value.text) {
        changes.push_back(i);
      }
    }
    if (changes.empty()) {
      return;
    }
    // The curve's steps as thin boxes, which no label may cover: each
    // sample's level runs right to the next sample, then rises or falls to it.
    std::vector<Box> placed;
    for (std::size_t i = 0; i + 1 < trace.samples.size(); ++i) {
      const double from = x(static_cast<double>(trace.samples[i].timeMs));
      const double to = x(static_cast<double>(trace.samples[i + 1].timeMs));
      const double level = y(axis.heights[i]);
      const double next = y(axis.heights[i + 1]);
      placed.push_back(Box{from - 3, level - 3, to + 3, level + 3});
      placed.push_back(Box{to - 3, std::min(level, next) - 3, to + 3, std::max(level, next) + 3});
    }
    std::string labels;
    auto place = [&](std::size_t sample) {
      const std::string text = "\"" + clipped(trace.samples[sample].value.text) + "\"";
      const double width = static_cast<double>(characterCount(text)) * kCharWidth;
      double left = x(static_cast<double>(trace.samples[sample].timeMs)) + 5;
      left = std::min(left, kPlotRight - width - 2);
      // Below the step first, where the curve, rising to the target, is not;
      // else above it.
      for (const double baseline : {y(axis.heights[sample]) + 16, y(axis.heights[sample]) - 7}) {
        const Box box{left, baseline - 11, left + width, baseline + 2};
        if (box.bottom <= kPlotBottom && box.top >= kPlotTop &&
            std::none_of(placed.begin(), placed.end(),
                         [&](const Box& other) { return box.overlaps(other); })) {
          placed.push_back(box);
          labels += "<text x=\"" + number(left) + "\" y=\"" + number(baseline) + "\">" +
                    escaped(text) + "</text>\n";
          return;
        }
      }
    };
    place(changes.back());
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
      place(changes[i]);
    }
    // A white outline keeps a label readable where it crosses the curve.
    svg += "<g fill=\"#124\" font-family=\"monospace\" font-size=\"11\" stroke=\"white\" "
           "stroke-width=\"3\" paint-order=\"stroke\">\n" +
           labels + "</g>\n";
  }

  const GlideTrace& trace;
  ValueAxis axis;
  double timeEnd = 1.0;
  std::string svg;
};

int codeAt(const std::string& text, std::size_t position) {
  return position < text.size() ? static_cast<signed char>(text[position]) : kFillerCode;
}

double codeDistance(const std::string& a, const std::string& b) {
  double distance = 0.0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    distance += std::abs(codeAt(a, i) - codeAt(b, i));
  }
  return distance;
}

} // namespace

double textCloseness(const std::string& start, const std::string& target, const std::string& text) {
  const double whole = codeDistance(start, target);
  if (whole == 0.0) {
    return 1.0;
  }
  return 1.0 - codeDistance(text, target) / whole;
}

std::string traceSvg(const GlideTrace& trace) { return SvgPlot(trace).render(); }

} // namespace zav::tool
