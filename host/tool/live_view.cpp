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

// Code points a terminal draws in two columns (East Asian wide and full-width
// characters, most emoji) and ones it draws in none (combining marks, zero
// width spaces and joiners, variation selectors).
struct CodeRange {
  char32_t first;
  char32_t last;
};
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F5},   {0x26FA, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B55},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
};
constexpr CodeRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

bool within(char32_t code, const CodeRange* begin, const CodeRange* end) {
  return std::any_of(begin, end, [code](const CodeRange& range) {
    return code >= range.first && code <= range.last;
  });
}

// The columns of the character that starts at text[at] (the text is UTF-8 as
// printable() leaves it), and its length in bytes.
std::size_t columnsAt(const std::string& text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  length = std::min(length, text.size() - at);
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  if (within(code, std::begin(kZeroWidth), std::end(kZeroWidth))) {
    return 0;
  }
  return within(code, std::begin(kWide), std::end(kWide)) ? 2 : 1;
}

// The text's first characters that fill at most `width` columns.
std::string firstColumns(const std::string& text, std::size_t width) {
  std::size_t used = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    used += columnsAt(text, at, length);
    if (used > width) {
      return text.substr(0, at);
    }
  }
  return text;
}

// The text in exactly `width` columns: cut with "..." or padded.
std::string fitted(const std::string& text, std::size_t width) {
  const std::size_t shown = displayWidth(text);
  if (shown > width) {
    const std::string cut =
        width < 3 ? firstColumns(text, width) : firstColumns(text, width - 3) + "...";
    return cut + std::string(width - displayWidth(cut), ' ');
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

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    width += columnsAt(text, at, length);
  }
  return width;
}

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
  return firstColumns(head + fitted(value, valueWidth) + "  " + tail, room);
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
    std::string row = trace.mode == kBothSidesGlide
                          ? sideName(otherSide(trace.source)) + (" " + value) + ", " +
                                sideName(trace.source) + " " +
                                showValue(last.sourceValue, trace.items)
                          : value;
    // Pin 6 "Gliding" where it changed: 1 at the start, 0 at the finish.
    const std::size_t count = trace.samples.size();
    if (last.gliding && (count == 1 || trace.samples[count - 2].gliding != last.gliding)) {
      row += *last.gliding ? "  (Gliding 1)" : "  (Gliding 0)";
    }
    std::fprintf(out, "%8s ms  %s\n", std::to_string(last.timeMs).c_str(), row.c_str());
    std::fflush(out);
    return;
  }
  const std::string line =
      liveLine(sideName(otherSide(trace.source)), value, last.timeMs, trace.morphTimeMs, columns);
  const std::size_t width = displayWidth(line);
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
