// zav-host html: a Markdown text, the user guide, as one web page with its
// pictures in it. The release package makes user-guide.html with it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/tool/commands.h"
#include "host/tool/markdown_html.h"
#include "host/tool/output_file.h"

namespace zav::tool {
namespace {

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
  const std::filesystem::path relative(name);
  const bool leaves = relative.is_absolute() || relative.has_root_name() ||
                      std::any_of(relative.begin(), relative.end(),
                                  [](const std::filesystem::path& part) { return part == ".."; });
  if (leaves || relative.extension() != ".svg") {
    throw ToolError("the picture " + name + " is not an .svg file in " +
                    (pictures.empty() ? std::string(".") : pictures.string()));
  }
  const std::string svg = readFile(pictures / relative, "the picture");
  const std::size_t start = svg.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string::npos ||
      (svg.compare(start, 5, "<?xml") != 0 && svg.compare(start, 4, "<svg") != 0) ||
      svg.find("<svg") == std::string::npos) {
    throw ToolError("the picture " + (pictures / relative).string() + " is not an SVG document");
  }
  return svg;
}

int runHtml(const CommandLine& line, const ToolContext&) {
  const std::string path = onlyPositional("html", line, "FILE.md", true);
  const auto out = line.option("out");
  if (!out) {
    throw UsageError("html needs --out FILE.html");
  }
  if (sameFile(*out, path)) {
    throw UsageError("--out " + *out + " names the text itself; it would be overwritten");
  }
  const std::filesystem::path pictures =
      line.option("pictures").value_or(std::filesystem::path(path).parent_path().string());
  OutputFile file(*out);
  file.commit(markdownToHtml(readFile(path, "the text"), [&](const std::string& name) {
    if (sameFile(*out, (pictures / name).string())) {
      throw UsageError("--out " + *out + " names the picture " + name +
                       "; it would be overwritten");
    }
    return readPicture(pictures, name);
  }));
  return 0;
}

} // namespace

const Command& htmlCommand() {
  static const Command command{
      "html",
      "FILE.md --out FILE.html [options]",
      "make a web page of a Markdown text such as the user guide",
      "\nReads the Markdown the user guide is written in (headings, paragraphs, tables,\n"
      "lists, `code`, and pictures as lines \"![caption](file.svg)\") and writes one\n"
      "HTML page with the SVG pictures in it. A picture must be an SVG document in\n"
      "the pictures folder.\n\n"
      "example:\n"
      "  zav-host html docs/user-guide.md --pictures pictures --out user-guide.html",
      {
          {"out", "FILE", "the page to write"},
          {"pictures", "DIR", "where the pictures are (default: the Markdown file's folder)"},
      },
      &runHtml};
  return command;
}

} // namespace zav::tool
