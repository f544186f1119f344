// The user guide's Markdown as a web page. It reads the subset the guide is
// written in: headings (# to ###), paragraphs, tables with a header row,
// numbered and bulleted lists whose items run on over indented lines, `code`
// spans, and pictures (a line "![caption](file.svg)"), which go into the page
// as they are, so that the page is one file.
#pragma once

#include <functional>
#include <string>

namespace zav::tool {

// The SVG text of a picture file the Markdown names; throws a ToolError when
// there is none.
using PictureReader = std::function<std::string(const std::string& file)>;

// The whole page; its title is the first heading's text.
std::string markdownToHtml(const std::string& markdown, const PictureReader& readPicture);

} // namespace zav::tool
