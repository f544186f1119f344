// The user guide's Markdown as a web page and as plain text, both read by the
// cmark-gfm library (CommonMark with tables). What is ours is what the guide
// needs beyond Markdown: an id on every heading and a table of contents under
// the title, so that a cross-reference such as [List](#list) leads somewhere;
// pictures (a paragraph that is only "![caption](file.svg)") put into the page
// as they are, so that the page is one file; and console examples kept one
// line a line, their typed commands standing out.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zav::tool {

// The SVG text of a picture file the Markdown names; throws a ToolError when
// there is none.
using PictureReader = std::function<std::string(const std::string& file)>;

// The whole page; its title is the first heading's text.
std::string guidePage(const std::string& markdown, const PictureReader& readPicture);

// The text as plain text: headings underlined, links as their words, examples
// indented, each picture as a line that says what it shows and on which page.
std::string guideText(const std::string& markdown, const std::string& pageName);

// The id of a heading with this text, as the page gives it: lower case, spaces
// as hyphens, punctuation left out ("The list text" is "the-list-text").
std::string headingId(const std::string& heading);

// The ids of the page's headings, in their order; a second heading with the
// same text has "-1" added, a third "-2".
std::vector<std::string> headingIds(const std::string& markdown);

} // namespace zav::tool
