// The user guide's web page as a reader sees it: opened once in headless
// Chromium at 1280 px, driven through the browser's DevTools protocol over a
// pipe. It checks that no element of the page is wider than the text column
// (nor the page wider than the window), that every link leads to an element
// of the page, and shoots each picture with its surroundings into a folder,
// for a person to look at.
//
//   page_in_browser PAGE.html SHOTS_DIR
//
// Exit code 0 when the page passes, 1 when it does not, and 77 (skipped) when
// no chromium is installed (Debian's package chromium).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Returned by main when no chromium is on the PATH; 77 is the exit code automake's test driver
// counts as a skipped test.
constexpr int kSkipped = 77;
// Used for the viewport override and for every screenshot's clip width; the command line repeats
// 1280 in --window-size, so the two have to change together.
constexpr int kWidth = 1280;
// Only against a browser that hangs: nothing here is timed.
constexpr int kLongestWaitMs = 120000;

// Tries each ':'-separated PATH entry in order and returns the first entry/name the process may
// execute. For example, with PATH /opt/bin:/usr/bin it tries /opt/bin/chromium before
// /usr/bin/chromium. With PATH unset it searches /usr/bin and then /bin.
std::optional<fs::path> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With '<=', a trailing empty entry as in "/usr/bin:" is still tried, as the bare name relative
  // to the current directory; start passes size only after the last entry.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) {
      end = directories.size();
    }
    const fs::path candidate = fs::path(directories.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Collects six bits per alphabet character and emits a byte whenever eight are held; characters
// outside the alphabet, such as line breaks, are skipped too. For "TQ==", T (19) and Q (16) give
// the twelve bits 0x4D0, so one byte 0x4D is emitted and four bits stay unused.
std::string base64Decoded(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t digit = kDigits.find(c);
    if (digit == std::string::npos) {
      continue; // padding
    }
    // High bits wrap out of the unsigned harmlessly, since at most the low twelve bits are ever
    // read.
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// A headless browser and one page in it, spoken to as the DevTools protocol
// over a pipe has it: JSON messages ended by a zero byte, the browser reading
// them on its descriptor 3 and answering on 4.
class Browser {
public:
  // The order matters. The pipes exist before the fork, and the parent closes the child's ends
  // before talking. Page.enable is on before open() waits for the load event. Throws when a pipe,
  // the fork or any setup call fails.
  Browser(const fs::path& program, const fs::path& profile) {
    int toBrowser[2];
    int fromBrowser[2];
    if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) {
      throw std::runtime_error("no pipe for the browser");
    }
    const std::vector<std::string> arguments = {program.string(),
                                                "--headless",
                                                "--no-sandbox",
                                                "--disable-gpu",
                                                "--disable-background-networking",
                                                "--disable-component-update",
                                                "--disable-sync",
                                                "--no-first-run",
                                                "--hide-scrollbars",
                                                "--remote-debugging-pipe",
                                                "--user-data-dir=" + profile.string(),
                                                "--window-size=1280,900",
                                                "about:blank"};
    pid = fork();
    if (pid == 0) {
      // Descriptors 3 and 4 may be the pipes' own: move them out of the way first.
      const int in = fcntl(toBrowser[0], F_DUPFD, 10);
      // F_DUPFD gives the lowest free descriptor from 10 up, so neither copy is 3 or 4. Otherwise,
      // with fromBrowser[1] at 3, the dup2 onto 3 would close it before it was copied to 4.
      const int out = fcntl(fromBrowser[1], F_DUPFD, 10);
      // A child that cannot set up its descriptors ends at once with 127; the parent then sees the
      // pipe close, and its first call throws.
      if (in < 0 || out < 0 || dup2(in, 3) < 0 || dup2(out, 4) < 0) {
        _exit(127);
      }
      const int quiet = ::open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      // Closes the original pipe ends and the copies at 10 and above, so the browser holds the
      // pipes only as 3 and 4. A copy of toBrowser[1] left in the browser would keep it from
      // seeing end of file once writeEnd is closed.
      for (int fd = 5; fd < 64; ++fd) {
        close(fd);
      }
      // The strings in arguments outlive execv, so their c_str pointers stay valid. execv does not
      // search PATH, which is why program arrives as a path from findOnPath.
      std::vector<char*> argv;
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Also runs before throwing on a failed fork. Once these ends are closed, the browser's exit
    // closes readEnd's last writer, and receive sees it.
    close(toBrowser[0]);
    close(fromBrowser[1]);
    if (pid < 0) {
      throw std::runtime_error("cannot start the browser");
    }
    writeEnd = toBrowser[1];
    readEnd = fromBrowser[0];
    // With flatten true, page commands carry the returned sessionId on the message itself, which
    // call adds when it is given one.
    const json target = call("Target.createTarget", {{"url", "about:blank"}});
    session =
        call("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}})
            .at("sessionId")
            .get<std::string>();
    // A scale factor of 1 makes screenshot pixels CSS pixels, so a clip 1280 wide gives a PNG 1280
    // pixels wide.
    call("Emulation.setDeviceMetricsOverride",
         {{"width", kWidth}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}},
         session);
    call("Page.enable", json::object(), session);
  }

  // Browser.close may itself throw or wait up to kLongestWaitMs. The SIGKILL fallback cannot reach
  // an unrelated process, because pid is not reaped until the waitpid below.
  ~Browser() {
    try {
      call("Browser.close", json::object());
    } catch (const std::exception&) {
      kill(pid, SIGKILL);
    }
    close(writeEnd);
    close(readEnd);
    waitpid(pid, nullptr, 0);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // seen is cleared before navigating, so an earlier load event cannot end the wait. An event
  // arriving before navigate's own reply is already recorded by call, so the loop may not read at
  // all.
  void open(const std::string& url) {
    seen.clear();
    call("Page.navigate", {{"url", url}}, session);
    while (!seen.count("Page.loadEventFired")) {
      handle(receive());
    }
  }

  // A script that throws still gets a normal reply, with exceptionDetails instead of an error
  // field, so call does not throw and this check must. returnByValue makes result.value the
  // script's result as JSON.
  json evaluate(const std::string& expression) {
    const json answer =
        call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
    if (answer.contains("exceptionDetails")) {
      throw std::runtime_error("the page's script failed: " + answer["exceptionDetails"].dump());
    }
    return answer.at("result").at("value");
  }

  // top and height are document coordinates, and captureBeyondViewport lets the clip reach below
  // the 900 px window. Returns the PNG's raw bytes.
  std::string screenshot(double top, double height) {
    const json clip = {{"x", 0}, {"y", top}, {"width", kWidth}, {"height", height}, {"scale", 1}};
    return base64Decoded(call("Page.captureScreenshot",
                              {{"format", "png"}, {"clip", clip}, {"captureBeyondViewport", true}},
                              session)
                             .at("data")
                             .get<std::string>());
  }

private:
  // Calls go strictly one at a time. Every message read before the reply with this id is an event
  // and goes to handle, which is how open() learns of events that came in meanwhile. An error
  // reply becomes an exception naming the method.
  json call(const std::string& method, const json& params, const std::string& sessionId = "") {
    const int id = nextId++;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.empty()) {
      message["sessionId"] = sessionId;
    }
    // The zero byte ends the message; dump escapes control characters, so no zero byte occurs
    // inside it.
    const std::string bytes = message.dump() + '\0';
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t written = write(writeEnd, bytes.data() + sent, bytes.size() - sent);
      if (written < 0 && errno != EINTR) {
        throw std::runtime_error("the browser does not read " + method);
      }
      sent += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    for (;;) {
      json answer = receive();
      if (answer.contains("id") && answer["id"] == id) {
        if (answer.contains("error")) {
          throw std::runtime_error(method + ": " + answer["error"].dump());
        }
        return answer["result"];
      }
      handle(answer);
    }
  }

  // Only event names are kept, in a set, so a repeated event counts once and its params are
  // dropped.
  void handle(const json& event) {
    if (event.contains("method")) {
      seen.insert(event["method"].get<std::string>());
    }
  }

  // One read may hold several messages or part of one, and pending keeps the bytes after the first
  // zero byte for the next call. Throws after kLongestWaitMs of silence, on a poll error, or when
  // the browser closes its end.
  json receive() {
    for (;;) {
      const std::size_t end = pending.find('\0');
      if (end != std::string::npos) {
        json message = json::parse(pending.substr(0, end));
        pending.erase(0, end + 1);
        return message;
      }
      pollfd ready{readEnd, POLLIN, 0};
      if (poll(&ready, 1, kLongestWaitMs) <= 0) {
        throw std::runtime_error("the browser does not answer");
      }
      char buffer[65536];
      const ssize_t got = read(readEnd, buffer, sizeof buffer);
      if (got <= 0) {
        throw std::runtime_error("the browser ended");
      }
      pending.append(buffer, static_cast<std::size_t>(got));
    }
  }

  pid_t pid = -1;
  int writeEnd = -1;
  int readEnd = -1;
  int nextId = 1;
  // Stays empty until the attach in the constructor; call sends a message without a session to the
  // browser itself.
  std::string session;
  std::string pending;
  std::set<std::string> seen;
};

// Run in the page: what is wrong with it, and where its pictures are.
constexpr const char* kInspect = R"JS((() => {
  const body = document.body;
  const box = body.getBoundingClientRect();
  const style = getComputedStyle(body);
  const left = box.left + parseFloat(style.paddingLeft);
  const right = box.right - parseFloat(style.paddingRight);
  const name = e => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') +
    ' "' + (e.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 70) + '"';
  const problems = [];
  for (const e of body.querySelectorAll('*')) {
    // The way back to the contents stands in the window's corner; a
    // picture's inside is the picture's.
    if (e.closest('.to-contents') || (e.closest('svg') && e.tagName.toLowerCase() !== 'svg')) {
      continue;
    }
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) {
      continue;
    }
    if (r.left < left - 0.5 || r.right > right + 0.5) {
      problems.push('wider than the column (' + left.toFixed(0) + ' to ' + right.toFixed(0) +
        ' px): ' + name(e) + ' from ' + r.left.toFixed(0) + ' to ' + r.right.toFixed(0) + ' px');
    }
    if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1) {
      problems.push('holds more than it shows (scrolls sideways): ' + name(e));
    }
  }
  if (document.documentElement.scrollWidth > window.innerWidth) {
    problems.push('the page is wider than the window');
  }
  const links = [...document.querySelectorAll('a[href]')];
  for (const a of links) {
    const href = a.getAttribute('href');
    if (!href.startsWith('#') || !document.getElementById(decodeURIComponent(href.slice(1)))) {
      problems.push('a link that leads to no element of the page: ' + href);
    }
  }
  const figures = [...document.querySelectorAll('figure')].map(f => {
    const r = f.getBoundingClientRect();
    return {id: f.id,
            top: r.top + window.scrollY, height: r.height};
  });
  return {problems, figures, links: links.length};
})())JS";

// "03-mode-1.png" for the third picture, whose id is picture-mode-1.
std::string fileName(std::size_t number, const std::string& id) {
  // number counts from 0 and is shown from 1, padded to two digits. For example, (9, "intro")
  // gives "10-intro.png", and an id without the prefix is kept whole.
  const std::string prefix = "picture-";
  return (number < 9 ? "0" : "") + std::to_string(number + 1) + "-" +
         (id.rfind(prefix, 0) == 0 ? id.substr(prefix.size()) : id) + ".png";
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: page_in_browser PAGE.html SHOTS_DIR\n";
    return 2;
  }
  const std::optional<fs::path> chromium = findOnPath("chromium");
  if (!chromium) {
    std::cout << "skipped: no chromium on the PATH (Debian's package chromium)\n";
    return kSkipped;
  }
  // With SIGPIPE ignored, a write to an ended browser fails with EPIPE and becomes an exception
  // instead of killing the tool.
  signal(SIGPIPE, SIG_IGN);
  const fs::path page = fs::absolute(argv[1]);
  const fs::path shots = argv[2];
  fs::remove_all(shots);
  fs::create_directories(shots);
  const fs::path profile = shots / ".profile";
  try {
    int failures = 0;
    {
      // The inner block ends the browser before its profile folder is removed below.
      Browser browser(*chromium, profile);
      browser.open("file://" + page.string());
      const json found = browser.evaluate(kInspect);
      for (const json& problem : found.at("problems")) {
        std::cout << page.filename().string() << ": " << problem.get<std::string>() << "\n";
        ++failures;
      }
      const json& figures = found.at("figures");
      for (std::size_t i = 0; i < figures.size(); ++i) {
        const json& figure = figures[i];
        // Takes 40 px above and below the figure, clamped at the page top. A figure at 25 with
        // height 300 gives a clip starting at 0, 380 high.
        const double top = std::max(0.0, figure.at("top").get<double>() - 40);
        const fs::path file = shots / fileName(i, figure.at("id").get<std::string>());
        std::ofstream(file, std::ios::binary)
            << browser.screenshot(top, figure.at("height").get<double>() + 80);
      }
      std::cout << figures.size() << " pictures shot at " << kWidth << " px into " << shots.string()
                << "; " << found.at("links").get<std::size_t>() << " links looked at\n";
    }
    fs::remove_all(profile);
    // Only the page's problems decide the result; the pictures are there for a person to judge.
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::cout << "page_in_browser: " << error.what() << "\n";
    return 1;
  }
}
