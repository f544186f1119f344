/*
 * Turns Markdown text into one self-contained HTML page. markdownToHtml splits the input into
 * lines and walks them with one index. At each line it tries the block kinds in a fixed order:
 * blank, heading, fence, picture, table, list, then paragraph. Each branch moves the index past
 * the lines it used. Running text goes through inlineHtml for escaping and code spans. Picture
 * text comes from the caller's reader and is put in unescaped, without what comes before its
 * `<svg`.
 */
#include "host/tool/markdown_html.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace zav::tool {
namespace {

// Escapes the four characters that matter in element text and double-quoted attributes; a single
// quote passes through as it is.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Running text: escaped, with `code` spans. A backtick without its partner
// stays a backtick.
std::string inlineHtml(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // With no opening backtick, close is npos too, so the rest is escaped as plain text. For "a
    // `b` c`d", "b" becomes a code span, and the lone backtick in " c`d" stays.
    const std::size_t open = text.find('`', at);
    const std::size_t close = open == std::string::npos ? open : text.find('`', open + 1);
    if (close == std::string::npos) {
      out += escaped(text.substr(at));
      break;
    }
    out += escaped(text.substr(at, open - at)) + "<code>" +
           escaped(text.substr(open + 1, close - open - 1)) + "</code>";
    at = close + 1;
  }
  return out;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  // find_last_not_of cannot fail here, since a non-blank character was found above.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isBlank(const std::string& line) { return trimmed(line).empty(); }

// The heading level of "# Title" (1 to 3), or 0.
int headingLevel(const std::string& line) {
  // "#### x" counts 4 and "#x" has no space after the marks, so both give 0 and become paragraph
  // text.
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') {
    ++level;
  }
  return level >= 1 && level <= 3 && line.size() > level && line[level] == ' '
             ? static_cast<int>(level)
             : 0;
}

// A fence line: "```", perhaps with a word after it ("```console").
bool isFence(const std::string& line) { return line.rfind("```", 0) == 0; }

// The lines up to the closing fence (or the end) as preformatted text; in a
// terminal session, the lines typed after "$ " stand out from what was printed.
std::string codeBlock(const std::vector<std::string>& lines, std::size_t& i) {
  // On entry i is at the opening fence; on return it is one past the closing fence. Without a
  // closing fence i ends at lines.size() + 1, which still ends the caller's loop.
  std::string block = "<pre><code>";
  for (++i; i < lines.size() && !isFence(lines[i]); ++i) {
    const std::string& line = lines[i];
    block += line.rfind("$ ", 0) == 0 ? "<b>" + escaped(line) + "</b>\n" : escaped(line) + "\n";
  }
  ++i; // the closing fence
  return block + "</code></pre>\n";
}

bool isTableRow(const std::string& line) { return !line.empty() && line[0] == '|'; }

bool isTableRule(const std::string& line) {
  // A rule row holds only bars, dashes, colons and spaces, e.g. "|---|:--|".
  return isTableRow(line) && line.find_first_not_of("|-: ") == std::string::npos;
}

std::vector<std::string> tableCells(const std::string& line) {
  // The leading bar and one trailing bar are dropped, so "| a | b |" gives the cells "a" and "b",
  // and "|" alone gives one empty cell.
  std::string inner = trimmed(line).substr(1);
  if (!inner.empty() && inner.back() == '|') {
    inner.pop_back();
  }
  std::vector<std::string> cells;
  std::size_t at = 0;
  while (true) {
    const std::size_t bar = inner.find('|', at);
    // When no bar is left, the length npos takes the rest of the row as the last cell.
    cells.push_back(trimmed(inner.substr(at, bar == std::string::npos ? bar : bar - at)));
    if (bar == std::string::npos) {
      return cells;
    }
    at = bar + 1;
  }
}

// The text after a list marker ("1. ", "- "), or nothing when the line
// starts no list item; `numbered` says which kind it is.
bool listItemText(const std::string& line, bool& numbered, std::string& text) {
  std::size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
    ++digits;
  }
  // "12. Go" gives numbered with text "Go"; "12.Go" and "1.5" start no item because ". " must
  // follow the digits.
  if (digits > 0 && line.compare(digits, 2, ". ") == 0) {
    numbered = true;
    text = line.substr(digits + 2);
    return true;
  }
  if (line.rfind("- ", 0) == 0) {
    numbered = false;
    text = line.substr(2);
    return true;
  }
  return false;
}

// "![caption](file)" alone on its line.
bool pictureLine(const std::string& line, std::string& caption, std::string& file) {
  const std::string text = trimmed(line);
  const std::size_t middle = text.find("](");
  // The startsWith test comes first, so an empty line returns before back() is read. For
  // "![Ramp](ramp.svg)", middle is 6, giving caption "Ramp" and file substr(8, 8) = "ramp.svg".
  if (text.rfind("![", 0) != 0 || middle == std::string::npos || text.back() != ')') {
    return false;
  }
  caption = text.substr(2, middle - 2);
  file = text.substr(middle + 2, text.size() - middle - 3);
  return true;
}

// An SVG document as an element of the page: without its XML declaration.
std::string inlineSvg(const std::string& svg) {
  const std::size_t start = svg.find("<svg");
  return start == std::string::npos ? svg : svg.substr(start);
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em;line-height:1.45;"
    "color:#222}\n"
    "table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #bbb;padding:.3em .6em;"
    "text-align:left;vertical-align:top}th{background:#eee}\n"
    "code{background:#f2f2f2;padding:0 .2em}pre{background:#f2f2f2;padding:.6em .8em;"
    "white-space:pre-wrap;line-height:1.3}pre code{padding:0}figure{margin:1.5em 0}"
    "figure svg{max-width:100%;height:auto}figcaption{font-style:italic;color:#555}\n";

} // namespace

std::string markdownToHtml(const std::string& markdown, const PictureReader& readPicture) {
  std::vector<std::string> lines;
  std::istringstream input(markdown);
  // Only \n splits lines; the trailing \r dropped below makes CRLF input give the same lines.
  for (std::string line; std::getline(input, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }

  std::string title;
  std::string body;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    bool numbered = false;
    std::string text;
    std::string caption;
    std::string file;
    if (isBlank(line)) {
      ++i;
    } else if (const int level = headingLevel(line); level > 0) {
      const std::string heading = trimmed(line.substr(static_cast<std::size_t>(level)));
      if (title.empty()) {
        title = heading;
      }
      const std::string tag = "h" + std::to_string(level);
      body += "<" + tag + ">" + inlineHtml(heading) + "</" + tag + ">\n";
      ++i;
    } else if (isFence(line)) {
      // codeBlock advances i itself, so this branch adds no ++i.
      body += codeBlock(lines, i);
    } else if (pictureLine(line, caption, file)) {
      body += "<figure>\n" + inlineSvg(readPicture(file)) + "<figcaption>" + inlineHtml(caption) +
              "</figcaption>\n</figure>\n";
      ++i;
    } else if (isTableRow(line)) {
      body += "<table>\n";
      // Only the first row is a header, and only when a rule row follows it. Rule rows anywhere in
      // the table are skipped.
      bool header = i + 1 < lines.size() && isTableRule(lines[i + 1]);
      for (; i < lines.size() && isTableRow(lines[i]); ++i) {
        if (isTableRule(lines[i])) {
          continue;
        }
        const char* cell = header ? "th" : "td";
        body += "<tr>";
        for (const std::string& content : tableCells(lines[i])) {
          body += std::string("<") + cell + ">" + inlineHtml(content) + "</" + cell + ">";
        }
        body += "</tr>\n";
        header = false;
      }
      body += "</table>\n";
    } else if (listItemText(line, numbered, text)) {
      const std::string tag = numbered ? "ol" : "ul";
      body += "<" + tag + ">\n";
      bool itemNumbered = numbered;
      // The list goes on while items are of the same kind. A switch from "-" to "1." ends this
      // list, and the outer loop opens a new one. listItemText refills text for each item.
      while (i < lines.size() && listItemText(lines[i], itemNumbered, text) &&
             itemNumbered == numbered) {
        // The item runs on over the indented lines after it.
        for (++i; i < lines.size() && !isBlank(lines[i]) && lines[i][0] == ' '; ++i) {
          text += " " + trimmed(lines[i]);
        }
        body += "<li>" + inlineHtml(trimmed(text)) + "</li>\n";
      }
      body += "</" + tag + ">\n";
    } else {
      // A paragraph runs to a blank line or to a line that starts something else.
      std::string paragraph = trimmed(line);
      // numbered, text, caption and file serve only as scratch outputs here; their values are not
      // used afterwards.
      for (++i; i < lines.size() && !isBlank(lines[i]) && headingLevel(lines[i]) == 0 &&
                !isTableRow(lines[i]) && !isFence(lines[i]) &&
                !listItemText(lines[i], numbered, text) && !pictureLine(lines[i], caption, file);
           ++i) {
        paragraph += " " + trimmed(lines[i]);
      }
      body += "<p>" + inlineHtml(paragraph) + "</p>\n";
    }
  }
  // The title is escaped but gets no code spans, so backticks in the first heading show literally
  // in the title.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         escaped(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n" + body +
         "</body>\n</html>\n";
}

} // namespace zav::tool
