// zav-host html: a Markdown text, the user guide, as one web page with its
// pictures in it. The release package makes user-guide.html with it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/tool/commands.h"
#include "host/tool/markdown_html.h"

namespace zav::tool {
namespace {

std::string readFile(const std::filesystem::path& path, const std::string& what) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  if (!file) {
    throw ToolError("cannot read " + what + " " + path.string());
  }
  return content.str();
}

int runHtml(const CommandLine& line, const ToolContext&) {
  const std::string path = onlyPositional("html", line, "FILE.md", true);
  const auto out = line.option("out");
  if (!out) {
    throw UsageError("html needs --out FILE.html");
  }
  const std::filesystem::path pictures =
      line.option("pictures").value_or(std::filesystem::path(path).parent_path().string());
  const std::string page =
      markdownToHtml(readFile(path, "the text"), [&pictures](const std::string& file) {
        return readFile(pictures / file, "the picture");
      });
  std::ofstream file(*out, std::ios::binary | std::ios::trunc);
  file << page;
  file.close();
  if (!file) {
    throw ToolError("cannot write " + *out);
  }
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
      "HTML page with the SVG pictures in it.\n\n"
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
