// The user guide's Markdown as a web page and as plain text: what the tool adds
// to the Markdown library's page (heading ids, the table of contents, the
// pictures, the console examples), and the guide's own links.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/tool/command_line.h"
#include "host/tool/guide_page.h"
#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

// A picture loader that always throws, so any picture in the Markdown makes guidePage fail with
// ToolError.
std::string noPicture(const std::string& file) { throw ToolError("no picture " + file); }

// The XML declaration is not found in the expected figure below, so only the <svg> part goes into
// the page.
std::string svgPicture(const std::string&) {
  return "<?xml version=\"1.0\"?>\n<svg width=\"2\"><rect/></svg>\n";
}

TEST(GuidePage, AddsWhatTheGuideNeedsBeyondMarkdown) {
  struct Case {
    const char* name;
    const char* markdown;
    std::vector<std::string> parts; // in this order in the page
  };
  // Trace of the ids: "Guide & co" becomes "guide--co", because the & is dropped and each space
  // becomes a hyphen; commas and backticks are dropped; a second "The list text" gets "-1". The h1
  // also becomes the escaped <title>.
  const Case cases[] = {
      {"headings with ids, a second one the same numbered",
       "# Guide & co\n## The list text\n## Int: numbers beyond 16,777,216\n### A `pass`\n"
       "## The list text\n",
       {"<title>Guide &amp; co</title>", "<h1 id=\"guide--co\">", "<h2 id=\"the-list-text\">",
        "<h2 id=\"int-numbers-beyond-16777216\">", "<h3 id=\"a-pass\">",
        "<h2 id=\"the-list-text-1\">"}},
      {"the contents under the title, subsections nested",
       "# Guide\nIntro\n## Pins\n## List\n### The list text\n### Where it ends\n## Last\n",
       {"<h1 id=\"guide\">", "<nav class=\"contents\" id=\"contents\">",
        "<li><a href=\"#pins\">Pins</a></li>\n<li><a href=\"#list\">List</a>\n<ul>\n"
        "<li><a href=\"#the-list-text\">The list text</a></li>\n"
        "<li><a href=\"#where-it-ends\">Where it ends</a></li>\n</ul>\n</li>\n"
        "<li><a href=\"#last\">Last</a></li>\n</ul>\n</nav>",
        "<p>Intro</p>", "<a class=\"to-contents\" href=\"#contents\">Contents</a>"}},
      {"a link to a heading stays a link",
       "# G\n## List\nSee [List](#list).\n",
       {"<h2 id=\"list\">", "See <a href=\"#list\">List</a>."}},
      {"a picture alone in its paragraph goes into the page",
       "# G\nBefore\n\n![A glide & its \"steps\"](glide-gf.svg)\n",
       {"<p>Before</p>", "<figure id=\"picture-glide-gf\">\n<svg width=\"2\"><rect/></svg>\n",
        "<figcaption>A glide &amp; its &quot;steps&quot;</figcaption>\n</figure>"}},
      {"a console example: escaped, a block a line, its commands marked",
       "# G\n```console\n$ zav-host glide a.sem --mode \"L<+R\"\n       0 ms  0\n\nend\n```\n",
       {"<pre class=\"console\"><code><span class=\"command\">$ <span class=\"w\">zav-host</span> "
        "glide a.sem <span class=\"w\">--mode</span> &quot;L&lt;+R&quot;</span>"
        "<span>       0 ms  0</span><span> </span><span>end</span></code></pre>"}},
      {"tables by the library",
       "# G\n| pin | what |\n|---|---|\n| Ticker | `ms` |\n",
       {"<table>", "<th>pin</th>", "<td><code>ms</code></td>", "</table>"}},
  };
  // Each part is searched for from the end of the one before, so the order of the parts is checked
  // as well as their presence.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = guidePage(c.markdown, svgPicture);
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      const std::size_t found = page.find(part, at);
      ASSERT_NE(found, std::string::npos) << "no \"" << part << "\" after " << at << " in\n"
                                          << page;
      at = found + part.size();
    }
  }
}

TEST(GuidePage, ConsoleLinesWrapContentsNeedSectionsAMissingPictureFails) {
  // A text with a title alone gets no contents and no link back to them, but it still gets the
  // style rules that wrap console lines with a hanging indent of 4 characters and keep each span.w
  // word whole.
  const std::string page = guidePage("# G\n", noPicture);
  EXPECT_EQ(page.find("<nav"), std::string::npos) << "contents of a text without sections";
  EXPECT_EQ(page.find("to-contents\" href"), std::string::npos) << "a link to no contents";
  EXPECT_NE(page.find("white-space:pre-wrap"), std::string::npos) << page;
  EXPECT_NE(page.find("padding-left:4ch;text-indent:-4ch"), std::string::npos) << page;
  EXPECT_NE(page.find("span.w{white-space:nowrap}"), std::string::npos) << page;
  EXPECT_THROW(guidePage("# G\n\n![missing](none.svg)\n", noPicture), ToolError);
}

// Declared here because the tests below use it before its definition.
std::string sourceFile(const std::string& name);

TEST(GuideText, ReadsAsPlainText) {
  const std::string text = guideText("# Guide\n## Pins\nSee [List](#list) and `code_span`.\n\n"
                                     "![A glide](glide-gf.svg)\n\n"
                                     "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                     "```console\n$ zav-host glide\n       0 ms  0\n```\n"
                                     "### Sub\n",
                                     "user-guide.html");
  // Headings are underlined to their own length, the contents indent sections by 2 and subsections
  // by 6, links and code spans lose their markup, a picture becomes a note naming the page passed
  // in, table columns are set two spaces apart, and console lines are indented by 4.
  EXPECT_EQ(text, "Guide\n=====\n\nContents\n\n  Pins\n      Sub\n\nPins\n----\n\n"
                  "See List and code_span.\n\n"
                  "(Picture in user-guide.html: A glide.)\n\n"
                  "a  b\n-  -\n1  2\n\n"
                  "    $ zav-host glide\n           0 ms  0\n\nSub\n---\n");
}

// The text is read in a terminal: no line wider than 100 characters. A table
// too wide for that wraps its cells in columns, a long example line goes on
// in the next (a command after a backslash, so that a shell still reads it),
// a picture's long caption in lines.
TEST(GuideText, FitsAHundredColumns) {
  // Each group of words is 26 characters, so twelve of them make 312, far past 100; this cell is
  // placed in a table, a caption, a command and an output row.
  const std::string words = "word " + std::string(20, 'x') + " ";
  std::string longCell;
  for (int i = 0; i < 12; ++i) {
    longCell += words;
  }
  const std::string text = guideText("# G\n\n| name | what |\n|---|---|\n| first | " + longCell +
                                         "|\n| second | short |\n\n"
                                         "![" +
                                         longCell +
                                         "](p.svg)\n\n"
                                         "```console\n$ zav-host glide " +
                                         longCell + "\n    250 ms  " + longCell + "\n```\n",
                                     "page.html");
  std::istringstream lines(text);
  int count = 0;
  // Width is counted by characterCount, so a multi-byte character counts once.
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(characterCount(line), 100u) << line;
  }
  // The first column is as wide as its widest cell, "second" (6), plus two spaces, so "name" is
  // followed by 4 spaces.
  EXPECT_NE(text.find("name    what\n------  ---"), std::string::npos) << text;
  EXPECT_NE(text.find("first   word xxx"), std::string::npos) << text;
  // A wrapped cell goes on at column 8, under the start of its own column.
  EXPECT_NE(text.find("\n        word xxx"), std::string::npos) << "a cell's next line" << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(" \\\\\n {8}word")))
      << "a command continued after a backslash" << text;
  // The output row starts 8 spaces in (4 for the console and 4 of its own), and its next line
  // starts 12 spaces in.
  EXPECT_TRUE(std::regex_search(text, std::regex("\n {8}250 ms  word[^\n]*\n {12}x")))
      << "a row continued under its own start, its spacing kept" << text;
  // The guide itself, in characters, not bytes.
  std::istringstream guide(guideText(sourceFile("docs/user-guide.md"), "user-guide.html"));
  for (std::string line; std::getline(guide, line);) {
    EXPECT_LE(characterCount(line), 100u) << line;
  }
}

// A file that cannot be opened fails the test by name and yields an empty string, since nothing
// could be read from it.
std::string sourceFile(const std::string& name) {
  std::ifstream file(std::string(ZAV_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  EXPECT_TRUE(file) << name;
  return content.str();
}

// Every link into the guide, from the guide itself ("#list") and from the
// README ("docs/user-guide.md#list"), leads to a heading of the page; and a
// cross-reference in the guide is a link, never a bare "see \"List\"".
TEST(UserGuide, EveryLinkIntoTheGuideLeadsToAHeading) {
  const std::string guide = sourceFile("docs/user-guide.md");
  const std::vector<std::string> ids = headingIds(guide);
  const std::set<std::string> headings(ids.begin(), ids.end());
  // Ids are given in page order, so a duplicate shrinks the set and shows up as a size mismatch.
  EXPECT_EQ(headings.size(), ids.size()) << "two headings share an id";
  struct Source {
    const char* file;
    const char* linkPattern;
  };
  // The guide's own links have the form "](#id)", and the README's have the form
  // "docs/user-guide.md#id", each ending at ")" or a space; group 1 captures the id.
  const Source sources[] = {{"docs/user-guide.md", R"(\]\(#([^)]*)\))"},
                            {"README.md", R"(docs/user-guide\.md#([^) ]*))"}};
  for (const Source& source : sources) {
    const std::string text = sourceFile(source.file);
    const std::regex link(source.linkPattern);
    int links = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link);
         it != std::sregex_iterator(); ++it, ++links) {
      EXPECT_TRUE(headings.count((*it)[1].str()) == 1)
          << source.file << " links to #" << (*it)[1].str() << ", which is no heading";
    }
    // Requiring at least one link keeps a pattern that matches nothing from passing without
    // checking anything.
    EXPECT_GT(links, 0) << source.file << " has no link into the guide";
  }
  EXPECT_EQ(guidePage(guide, svgPicture).find("raw HTML omitted"), std::string::npos)
      << "text such as <No List> outside `code` is taken for HTML and left out";
  // A quoted title after "See" or "see", written without link markup.
  const std::regex bareReference(R"([Ss]ee "[^"]*")");
  std::smatch bare;
  EXPECT_FALSE(std::regex_search(guide, bare, bareReference))
      << "a cross-reference that is no link: " << bare.str();
}

} // namespace
} // namespace zav::tool
