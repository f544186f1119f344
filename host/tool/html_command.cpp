// zav-host html: a Markdown text, the user guide, as one web page with its
// pictures in it, and as plain text. The release package makes user-guide.html
// and user-guide.txt with it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "host/tool/commands.h"
#include "host/tool/guide_page.h"
#include "host/tool/output_file.h"

namespace zav::tool {
namespace {

// Refuses a path that exists but is not a regular file, such as a folder, with its own message.
// The status call takes an error_code so that a missing path does not throw there: it reaches the
// stream, whose failed open gives the plain "cannot read" error.
std::string readFile(const std::filesystem::path& path, const std::string& what) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw ToolError("cannot read " + what + " " + path.string() + ": it is no regular file");
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  if (!file) {
    throw ToolError("cannot read " + what + " " + path.string());
  }
  return content.str();
}

// A picture is an SVG file in the pictures folder: no path that leaves it,
// and content that is an SVG document.
std::string readPicture(const std::filesystem::path& pictures, const std::string& name) {
  // Only relative names that stay below the pictures folder pass. "a/b.svg" passes, while
  // "/x.svg", a name with a root such as a drive, or "sub/../../x.svg" (any ".." part) is refused,
  // and so is "x.SVG" because the extension comparison is exact.
  const std::filesystem::path relative(name);
  const bool leaves = relative.is_absolute() || relative.has_root_name() ||
                      std::any_of(relative.begin(), relative.end(),
                                  [](const std::filesystem::path& part) { return part == ".."; });
  if (leaves || relative.extension() != ".svg") {
    throw ToolError("the picture " + name + " is not an .svg file in " +
                    (pictures.empty() ? std::string(".") : pictures.string()));
  }
  const std::string svg = readFile(pictures / relative, "the picture");
  // find_first_not_of treats these as a set of single characters, so leading whitespace and each
  // of those three byte values is skipped in any order before the start is checked.
  const std::size_t start = svg.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  // An empty or all-whitespace file gives npos and is refused. So is "<?xml ...?><html>", which
  // starts right but contains no "<svg" anywhere.
  if (start == std::string::npos ||
      (svg.compare(start, 5, "<?xml") != 0 && svg.compare(start, 4, "<svg") != 0) ||
      svg.find("<svg") == std::string::npos) {
    throw ToolError("the picture " + (pictures / relative).string() + " is not an SVG document");
  }
  return svg;
}

// An output that would overwrite an input or the other output is refused.
void refuseOverwrite(const std::string& option, const std::string& output,
                     const std::filesystem::path& other, const std::string& what) {
  // Called before anything is written, so a clash ends the command with a UsageError and leaves
  // every file as it was.
  if (sameFile(output, other.string())) {
    throw UsageError(option + " " + output + " names " + what + "; it would be overwritten");
  }
}

// All checks that can be made up front run before the Markdown is read. The page is committed only
// after guidePage returns, so a bad picture throws before any commit. The plain text is committed
// only after the page.
int runHtml(const CommandLine& line, const ToolContext&) {
  const std::string path = onlyPositional("html", line, "FILE.md", true);
  const auto out = line.option("out");
  if (!out) {
    throw UsageError("html needs --out FILE.html");
  }
  // The Markdown input must not be the page.
  refuseOverwrite("--out", *out, path, "the text itself");
  const auto text = line.option("text");
  if (text) {
    refuseOverwrite("--text", *text, path, "the text itself");
    // The plain text must differ from both the input and the page.
    refuseOverwrite("--text", *text, *out, "the page");
  }
  // By default the pictures folder is the Markdown file's folder. For a bare "guide.md" this is
  // empty, so pictures are read relative to the working directory, which readPicture's message
  // shows as ".".
  const std::filesystem::path pictures =
      line.option("pictures").value_or(std::filesystem::path(path).parent_path().string());
  const std::string markdown = readFile(path, "the text");
  OutputFile page(*out);
  std::unique_ptr<OutputFile> plain = text ? std::make_unique<OutputFile>(*text) : nullptr;
  // Picture names are known only while the Markdown is rendered, so each one is checked against
  // both outputs here, just before it is read.
  page.commit(guidePage(markdown, [&](const std::string& name) {
    refuseOverwrite("--out", *out, pictures / name, "the picture " + name);
    if (text) {
      refuseOverwrite("--text", *text, pictures / name, "the picture " + name);
    }
    return readPicture(pictures, name);
  }));
  if (plain) {
    // Only the page's file name is passed, so "--out out/user-guide.html" makes the text name
    // "user-guide.html".
    plain->commit(guideText(markdown, std::filesystem::path(*out).filename().string()));
  }
  return 0;
}

} // namespace

const Command& htmlCommand() {
  static const Command command{
      "html",
      "FILE.md --out FILE.html [options]",
      "make a web page of a Markdown text such as the user guide",
      "\nReads CommonMark with tables (by the cmark-gfm library) and writes one HTML\n"
      "page: every heading with an id (\"The list text\" is #the-list-text), a table\n"
      "of contents under the first, and each picture alone in its paragraph,\n"
      "\"![caption](file.svg)\", put into the page. A picture must be an SVG document\n"
      "in the pictures folder. With --text, the same text as plain text too: links\n"
      "as their words, pictures as a line naming the page that shows them.\n\n"
      "example:\n"
      "  zav-host html docs/user-guide.md --pictures pictures --out user-guide.html\n"
      "    --text user-guide.txt",
      {
          {"out", "FILE", "the page to write"},
          {"text", "FILE", "the plain text to write as well"},
          {"pictures", "DIR", "where the pictures are (default: the Markdown file's folder)"},
      },
      &runHtml};
  return command;
}

} // namespace zav::tool
