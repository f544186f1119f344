#include "host/tool/live_view.h"

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

constexpr int kBarWidth = 30;
constexpr std::size_t kShortestBar = 5;
constexpr std::size_t kValueWidth = 28;
// The passing mode L<+>R, in which each side glides to the other.
constexpr std::int32_t kBothSidesGlide = 4;

// The number of characters a terminal shows for UTF-8 text (no wide glyphs).
std::size_t shownWidth(const std::string& text) { return characterCount(text); }

// The text in exactly `width` columns: cut with "..." or padded.
std::string fitted(const std::string& text, std::size_t width) {
  const std::size_t shown = shownWidth(text);
  if (shown > width) {
    return width < 3 ? firstCharacters(text, width) : firstCharacters(text, width - 3) + "...";
  }
  return text + std::string(width - shown, ' ');
}

std::string progressBar(std::int64_t elapsedMs, std::int32_t morphTimeMs, int width) {
  const double part =
      morphTimeMs <= 0 ? 1.0 : std::clamp(static_cast<double>(elapsedMs) / morphTimeMs, 0.0, 1.0);
  const int filled = static_cast<int>(part * width + 0.5);
  std::string bar(1, '[');
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  return bar.append(1, ']');
}

} // namespace

std::size_t terminalColumns(std::FILE* stream) {
  std::size_t columns = 0;
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(handle, &info)) {
    columns = static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  }
#else
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
  }
#endif
  if (columns == 0) {
    if (const char* text = std::getenv("COLUMNS")) {
      columns = static_cast<std::size_t>(std::strtoul(text, nullptr, 10));
    }
  }
  return columns == 0 || columns > 1000 ? kUnknownTerminalColumns : columns;
}

std::string liveLine(const std::string& side, const std::string& value, std::int64_t elapsedMs,
                     std::int32_t morphTimeMs, std::size_t columns) {
  // One column is left free: a terminal may wrap a line that fills its width.
  const std::size_t room = std::max<std::size_t>(columns, 2) - 1;
  const std::string head = "  " + side + "  ";
  const std::string times =
      " " + std::to_string(elapsedMs) + " / " + std::to_string(morphTimeMs) + " ms";
  // The value keeps up to kValueWidth columns; the bar gives way first, then the value.
  const std::size_t fixed = head.size() + 2 + times.size();
  std::size_t valueWidth = kValueWidth;
  int barWidth = kBarWidth;
  if (fixed + valueWidth + 2 + static_cast<std::size_t>(barWidth) > room) {
    const std::size_t left = room > fixed + valueWidth + 2 ? room - fixed - valueWidth - 2 : 0;
    barWidth = left >= kShortestBar ? static_cast<int>(left) : 0;
  }
  const std::string tail =
      barWidth > 0 ? progressBar(elapsedMs, morphTimeMs, barWidth) + times : times.substr(1);
  const std::size_t others = fixed + tail.size() - times.size();
  if (others + valueWidth > room) {
    valueWidth = room > others + 4 ? room - others : 4; // what does not fit is cut below
  }
  return firstCharacters(head + fitted(value, valueWidth) + "  " + tail, room);
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::string glideHeadline(const GlideTrace& trace) {
  return trace.moduleName + ": " + sideName(trace.source) + " set to " +
         shortValue(trace.to, trace.items) + ", " + sideName(otherSide(trace.source)) +
         " glides from " + shortValue(trace.from, trace.items) + " (Morph Time " +
         std::to_string(trace.morphTimeMs) + " ms, " + modeDescription(trace) + ", a tick every " +
         std::to_string(trace.tickMs) + " ms)";
}

void LiveView::started(const GlideTrace& trace) {
  std::fprintf(out, "%s\n", glideHeadline(trace).c_str());
  show(trace);
}

void LiveView::stepped(const GlideTrace& trace) { show(trace); }

void LiveView::show(const GlideTrace& trace) {
  const TraceSample& last = trace.samples.back();
  // A row shows the value whole; the live line no more than fits.
  const std::string value =
      terminal ? shortValue(last.value, trace.items, columns) : showValue(last.value, trace.items);
  if (!terminal) {
    // Each row out at once: the rows shown survive a module that later ends
    // the process the glide runs in. In L<+>R either side may glide, so a row
    // shows both.
    const std::string row = trace.mode == kBothSidesGlide
                                ? sideName(otherSide(trace.source)) + (" " + value) + ", " +
                                      sideName(trace.source) + " " +
                                      showValue(last.sourceValue, trace.items)
                                : value;
    std::fprintf(out, "%8s ms  %s\n", std::to_string(last.timeMs).c_str(), row.c_str());
    std::fflush(out);
    return;
  }
  const std::string line =
      liveLine(sideName(otherSide(trace.source)), value, last.timeMs, trace.morphTimeMs, columns);
  const std::size_t width = shownWidth(line);
  std::fprintf(out, "\r%s%s", line.c_str(),
               std::string(shownLength > width ? shownLength - width : 0, ' ').c_str());
  shownLength = width;
  std::fflush(out);
}

// A row of its own, in the rows and on a terminal alike: the live line goes on
// below it.
void LiveView::changed(const GlideTrace& trace, const std::string& what) {
  const std::string row = std::to_string(trace.change ? trace.change->atMs : 0);
  if (terminal && shownLength > 0) {
    std::fprintf(out, "\r%s\r", std::string(shownLength, ' ').c_str());
    shownLength = 0;
  }
  std::fprintf(out, "%8s ms  %s\n", row.c_str(), what.c_str());
  std::fflush(out);
}

void LiveView::ended(const GlideTrace& trace) {
  if (terminal) {
    std::fputc('\n', out);
    shownLength = 0;
  }
  const std::string sides = std::string(sideName(otherSide(trace.source))) + " " +
                            shortValue(trace.samples.back().value, trace.items) + ", " +
                            sideName(trace.source) + " " +
                            shortValue(trace.sourceAtEnd, trace.items);
  if (trace.end == GlideEnd::Finished) {
    std::fprintf(out, "finished after %s ms: %s\n",
                 std::to_string(trace.samples.back().timeMs).c_str(), sides.c_str());
  } else if (trace.end == GlideEnd::PassedAtOnce) {
    std::fprintf(out, "passed at once, no glide: %s\n", sides.c_str());
  }
  std::fflush(out);
}

} // namespace zav::tool
