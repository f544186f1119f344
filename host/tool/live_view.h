// Shows a glide as it runs: on a terminal one line with the destination's
// value and a bar of the Morph Time, redrawn at every tick; elsewhere one row
// per tick step (milliseconds since the source changed, destination value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/tool/glide_session.h"

namespace zav::tool {

bool isTerminal(std::FILE* stream);

// The width of the terminal the stream shows on; 80 when it is not known.
inline constexpr std::size_t kUnknownTerminalColumns = 80;
std::size_t terminalColumns(std::FILE* stream);

// The columns a terminal draws UTF-8 text in: two for wide characters (East
// Asian, most emoji), none for combining marks, one for others.
std::size_t displayWidth(const std::string& text);

// The live line: the destination side, its value, a bar of the Morph Time and
// the time, never wider than `columns` less one (in display width).
std::string liveLine(const std::string& side, const std::string& value, std::int64_t elapsedMs,
                     std::int32_t morphTimeMs, std::size_t columns);

// What the tool says about a glide before it starts, e.g. `ZAV Ramp GuiFloat:
// left set to 10, right glides from 0 (Morph Time 500 ms, ...)`.
std::string glideHeadline(const GlideTrace& trace);

class LiveView final : public GlideObserver {
public:
  LiveView(std::FILE* out, bool terminal)
      : out(out), terminal(terminal), columns(terminal ? terminalColumns(out) : 0) {}

  void started(const GlideTrace& trace) override;
  void stepped(const GlideTrace& trace) override;
  void changed(const GlideTrace& trace, const std::string& what) override;
  void ended(const GlideTrace& trace) override;

private:
  void show(const GlideTrace& trace);

  std::FILE* out;
  bool terminal;
  std::size_t columns;
  std::size_t shownLength = 0; // of the live line, to blank what a shorter one leaves
};

} // namespace zav::tool
