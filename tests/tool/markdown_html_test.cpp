// The user guide's Markdown as a web page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tool/command_line.h"
#include "host/tool/markdown_html.h"

namespace zav::tool {
namespace {

std::string noPicture(const std::string& file) { throw ToolError("no picture " + file); }

// The page's body, between its tags.
std::string bodyOf(const std::string& markdown, const PictureReader& readPicture = noPicture) {
  const std::string page = markdownToHtml(markdown, readPicture);
  // The marker includes its newline, 7 characters, hence the start + 7 below: for a page
  // "…<body>\nX</body>" the returned body is "X".
  const std::size_t start = page.find("<body>\n");
  const std::size_t end = page.find("</body>");
  // Without either tag the whole page is reported as a failure, and the empty body then also fails
  // the caller's comparison.
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << page;
    return "";
  }
  return page.substr(start + 7, end - start - 7);
}

TEST(MarkdownHtml, TurnsEachBlockOfTheGuideIntoItsElement) {
  struct Case {
    const char* name;
    const char* markdown;
    const char* body;
  };
  // Each case gives a whole Markdown text and the exact body expected, so a stray or missing
  // newline between elements fails too.
  const Case cases[] = {
      {"headings", "# Guide\n## Pins\n### More\n",
       "<h1>Guide</h1>\n<h2>Pins</h2>\n<h3>More</h3>\n"},
      {"a paragraph runs over lines up to a blank one", "One\ntwo  \n\nThree\n",
       "<p>One two</p>\n<p>Three</p>\n"},
      {"text is escaped, code spans kept", "Shows \"<No List>\" & `a<b>` or `L+>R`; a ` alone",
       "<p>Shows &quot;&lt;No List&gt;&quot; &amp; <code>a&lt;b&gt;</code> or "
       "<code>L+&gt;R</code>; a ` alone</p>\n"},
      {"a table with its header row",
       "| pin | what |\n|---|---|\n| Ticker | ticks |\n| Morph Time | `ms` |\nAfter\n",
       "<table>\n<tr><th>pin</th><th>what</th></tr>\n<tr><td>Ticker</td><td>ticks</td></tr>\n"
       "<tr><td>Morph Time</td><td><code>ms</code></td></tr>\n</table>\n<p>After</p>\n"},
      {"a numbered list whose items run on over indented lines",
       "Steps:\n1. Close the host.\n2. Copy the `.sem` files\n   into its folder.\n3. Start it.\n",
       "<p>Steps:</p>\n<ol>\n<li>Close the host.</li>\n<li>Copy the <code>.sem</code> files into "
       "its folder.</li>\n<li>Start it.</li>\n</ol>\n"},
      {"a bulleted list", "- one\n- two\n", "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n"},
      {"a fenced example: escaped, kept line by line, its command lines in bold",
       "Run:\n```console\n$ zav-host glide a.sem --mode \"L<+R\"\n       0 ms  0\n\n| no "
       "table\n```\nAfter\n",
       "<p>Run:</p>\n<pre><code><b>$ zav-host glide a.sem --mode &quot;L&lt;+R&quot;</b>\n"
       "       0 ms  0\n\n| no table\n</code></pre>\n<p>After</p>\n"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's name, since all cases share one test.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bodyOf(c.markdown), c.body);
  }
}

TEST(MarkdownHtml, PutsPicturesIntoThePageWithoutTheirXmlDeclaration) {
  std::vector<std::string> asked;
  // Records every file asked for, so the test can check that the picture was read exactly once and
  // by its written path.
  const auto readPicture = [&asked](const std::string& file) {
    asked.push_back(file);
    return std::string("<?xml version=\"1.0\"?>\n<svg width=\"2\"><rect/></svg>\n");
  };
  // The expected body has the XML declaration dropped, the SVG put in as it is, and the alt text
  // escaped into the figcaption.
  EXPECT_EQ(bodyOf("Before\n![A glide & its <steps>](glide-gf.svg)\n", readPicture),
            "<p>Before</p>\n<figure>\n<svg width=\"2\"><rect/></svg>\n"
            "<figcaption>A glide &amp; its &lt;steps&gt;</figcaption>\n</figure>\n");
  EXPECT_EQ(asked, std::vector<std::string>{"glide-gf.svg"});
  EXPECT_THROW(bodyOf("![missing](none.svg)\n"), ToolError);
}

TEST(MarkdownHtml, TitlesThePageWithItsFirstHeading) {
  // The first heading comes after a paragraph and a second heading follows it, so only the first
  // "#" line titles the page, with its & escaped.
  const std::string page = markdownToHtml("Intro\n\n# zav-ramp & co\n# Second\n", noPicture);
  EXPECT_NE(page.find("<title>zav-ramp &amp; co</title>"), std::string::npos) << page;
  // rfind from position 0 checks that the page starts with the doctype line.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

} // namespace
} // namespace zav::tool
