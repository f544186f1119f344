#include "host/tool/guide_page.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "host/tool/command_line.h"
#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

// A parsed Markdown text: the parser (which the table extension's rendering
// needs) and its document, freed together. Raw HTML in the text is left out
// of the page (a "<No List>" would vanish as an unknown tag): write it as
// `code`.
class Document {
public:
  explicit Document(const std::string& markdown) {
    cmark_gfm_core_extensions_ensure_registered();
    parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_syntax_extension* table = cmark_find_syntax_extension("table");
    if (parser == nullptr || table == nullptr ||
        cmark_parser_attach_syntax_extension(parser, table) == 0) {
      throw ToolError("the Markdown library cmark-gfm has no table extension");
    }
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    root = cmark_parser_finish(parser);
  }
  ~Document() {
    cmark_node_free(root);
    cmark_parser_free(parser);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The nodes of one type, in the text's order (collected first, so that the
  // caller may change the tree).
  std::vector<cmark_node*> nodes(cmark_node_type type) const {
    std::vector<cmark_node*> found;
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter);
      if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == type) {
        found.push_back(node);
      }
    }
    cmark_iter_free(iter);
    return found;
  }

  std::string render(char* (*renderer)(cmark_node*, int, cmark_llist*)) const {
    const std::unique_ptr<char, decltype(&std::free)> text(
        renderer(root, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser)), &std::free);
    return text ? text.get() : "";
  }

  cmark_parser* parser = nullptr;
  cmark_node* root = nullptr;
};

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

// The words of a node: the literal text of everything in it.
std::string plainText(cmark_node* node) {
  std::string text;
  cmark_iter* iter = cmark_iter_new(node);
  for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    cmark_node* inner = cmark_iter_get_node(iter);
    const cmark_node_type type = cmark_node_get_type(inner);
    if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)) {
      text += cmark_node_get_literal(inner);
    } else if (type == CMARK_NODE_SOFTBREAK) {
      text += ' ';
    }
  }
  cmark_iter_free(iter);
  return text;
}

// A block the renderer writes as the HTML given, around the children moved in.
cmark_node* htmlBlock(const std::string& enter, const std::string& exit = "") {
  cmark_node* block = cmark_node_new(CMARK_NODE_CUSTOM_BLOCK);
  cmark_node_set_on_enter(block, enter.c_str());
  cmark_node_set_on_exit(block, exit.c_str());
  return block;
}

void replaceNode(cmark_node* old, cmark_node* replacement) {
  cmark_node_replace(old, replacement);
  cmark_node_free(old);
}

void moveChildren(cmark_node* from, cmark_node* to) {
  while (cmark_node* child = cmark_node_first_child(from)) {
    cmark_node_append_child(to, child);
  }
}

// The picture a paragraph is, when it is one alone.
cmark_node* lonePicture(cmark_node* paragraph) {
  cmark_node* child = cmark_node_first_child(paragraph);
  return child != nullptr && cmark_node_next(child) == nullptr &&
                 cmark_node_get_type(child) == CMARK_NODE_IMAGE
             ? child
             : nullptr;
}

struct Heading {
  int level;
  std::string text;
  std::string id;
};

std::vector<Heading> headingsOf(const Document& document) {
  std::vector<Heading> headings;
  std::map<std::string, int> seen;
  for (cmark_node* node : document.nodes(CMARK_NODE_HEADING)) {
    const std::string text = plainText(node);
    std::string id = headingId(text);
    if (const int earlier = seen[id]++; earlier > 0) {
      id += "-" + std::to_string(earlier);
    }
    headings.push_back(Heading{cmark_node_get_heading_level(node), text, id});
  }
  return headings;
}

// Every heading with its id; under the first, the table of contents: the
// headings of levels 2 and 3, the latter under the former (none for a text
// without sections).
void addHeadingIds(const Document& document, const std::vector<Heading>& headings) {
  std::string contents = "<nav class=\"contents\" id=\"contents\">\n<p>Contents</p>\n<ul>\n";
  bool sectionOpen = false;
  bool subsectionsOpen = false;
  for (const Heading& heading : headings) {
    const std::string link =
        "<li><a href=\"#" + heading.id + "\">" + escaped(heading.text) + "</a>";
    if (heading.level == 2) {
      contents += subsectionsOpen ? "</ul>\n" : "";
      contents += sectionOpen ? "</li>\n" : "";
      contents += link;
      sectionOpen = true;
      subsectionsOpen = false;
    } else if (heading.level == 3) {
      contents += subsectionsOpen ? "" : "\n<ul>\n";
      contents += link + "</li>\n";
      subsectionsOpen = true;
    }
  }
  contents += subsectionsOpen ? "</ul>\n" : "";
  contents += sectionOpen ? "</li>\n" : "";
  contents += "</ul>\n</nav>";
  if (sectionOpen) {
    // The way back from anywhere on the page, at its end so that it is read last.
    cmark_node_append_child(document.root,
                            htmlBlock("<a class=\"to-contents\" href=\"#contents\">Contents</a>"));
  }

  const std::vector<cmark_node*> nodes = document.nodes(CMARK_NODE_HEADING);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string tag = "h" + std::to_string(headings[i].level);
    cmark_node* block = htmlBlock("<" + tag + " id=\"" + headings[i].id + "\">", "</" + tag + ">");
    moveChildren(nodes[i], block);
    replaceNode(nodes[i], block);
    if (i == 0 && sectionOpen) {
      cmark_node_insert_after(block, htmlBlock(contents));
    }
  }
}

// An SVG document as an element of the page: without its XML declaration.
std::string inlineSvg(const std::string& svg) {
  const std::size_t start = svg.find("<svg");
  return start == std::string::npos ? svg : svg.substr(start);
}

void addPictures(const Document& document, const PictureReader& readPicture) {
  for (cmark_node* paragraph : document.nodes(CMARK_NODE_PARAGRAPH)) {
    if (cmark_node* picture = lonePicture(paragraph)) {
      // An id from the file's name, so that each picture can be linked to.
      const std::string file = cmark_node_get_url(picture);
      const std::string id = "picture-" + headingId(file.substr(0, file.rfind('.')));
      replaceNode(paragraph, htmlBlock("<figure id=\"" + id + "\">\n" +
                                       inlineSvg(readPicture(file)) + "<figcaption>" +
                                       escaped(plainText(picture)) + "</figcaption>\n</figure>"));
    }
  }
}

// A line of an example, escaped, each word with a hyphen kept whole: a line
// that wraps breaks between words, never inside an option such as --to.
std::string consoleLine(const std::string& line) {
  std::string html;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string word = line.substr(at, end - at);
    html += word.find('-') == std::string::npos ? escaped(word)
                                                : "<span class=\"w\">" + escaped(word) + "</span>";
    if (end < line.size()) {
      html += ' ';
    }
    at = end + 1;
  }
  return html;
}

// A console example as preformatted lines, each a block of its own, so that
// a line longer than the column wraps under a hanging indent; the commands
// typed after "$ " in bold.
void markConsoleCommands(const Document& document) {
  for (cmark_node* code : document.nodes(CMARK_NODE_CODE_BLOCK)) {
    if (std::string(cmark_node_get_fence_info(code)) != "console") {
      continue;
    }
    std::string lines;
    std::istringstream input(cmark_node_get_literal(code));
    for (std::string line; std::getline(input, line);) {
      const bool command = line.rfind("$ ", 0) == 0;
      lines += std::string(command ? "<span class=\"command\">" : "<span>") +
               (line.empty() ? " " : consoleLine(line)) + "</span>";
    }
    replaceNode(code, htmlBlock("<pre class=\"console\"><code>" + lines + "</code></pre>"));
  }
}

// The plain text's widest line, in characters.
constexpr std::size_t kTextColumns = 100;

// The words of `text` in lines of at most `width` characters (a longer word
// is cut), each line but the first after `indent`.
std::vector<std::string> wrapped(const std::string& text, std::size_t width,
                                 const std::string& indent = "") {
  std::vector<std::string> lines{""};
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    for (;;) {
      std::string& line = lines.back();
      const bool fresh = line.size() == (lines.size() == 1 ? 0 : indent.size());
      const std::string space = fresh ? "" : " ";
      const std::size_t room = width - characterCount(line);
      if (characterCount(space + word) <= room) {
        line += space + word;
        break;
      }
      if (!fresh) {
        lines.push_back(indent);
        continue;
      }
      // A word wider than a whole line: as much as fits, the rest below.
      const std::string part = firstCharacters(word, room);
      line += part;
      word = word.substr(part.size());
      lines.push_back(indent);
    }
  }
  return lines;
}

// A table as columns of wrapped text, at most kTextColumns wide: the header
// underlined, and the rows apart from each other when a cell takes more than
// one line.
std::string textTable(cmark_node* table) {
  std::vector<std::vector<std::string>> rows;
  for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    rows.emplace_back();
    for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
      rows.back().push_back(plainText(cell));
    }
  }
  std::size_t columns = 0;
  for (const auto& row : rows) {
    columns = std::max(columns, row.size());
  }
  if (columns == 0) {
    return "";
  }
  std::vector<std::size_t> natural(columns, 1);
  for (auto& row : rows) {
    row.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      natural[c] = std::max(natural[c], characterCount(row[c]));
    }
  }
  // Narrow columns keep their width; the others share what is left alike.
  const std::size_t gap = 2;
  const std::size_t room = kTextColumns - gap * (columns - 1);
  std::vector<std::size_t> width = natural;
  std::vector<bool> fixed(columns, false);
  for (bool changed = true; changed;) {
    changed = false;
    std::size_t left = room;
    std::size_t shared = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      if (fixed[c]) {
        left -= width[c];
      } else {
        ++shared;
      }
    }
    if (shared == 0) {
      break;
    }
    const std::size_t share = std::max<std::size_t>(left / shared, 8);
    for (std::size_t c = 0; c < columns; ++c) {
      if (!fixed[c] && natural[c] <= share) {
        width[c] = natural[c];
        fixed[c] = true;
        changed = true;
      }
    }
    if (!changed) {
      for (std::size_t c = 0; c < columns; ++c) {
        if (!fixed[c]) {
          width[c] = share;
        }
      }
    }
  }
  bool anyWraps = false;
  std::vector<std::vector<std::vector<std::string>>> cells;
  for (const auto& row : rows) {
    cells.emplace_back();
    for (std::size_t c = 0; c < columns; ++c) {
      cells.back().push_back(wrapped(row[c], width[c]));
      anyWraps = anyWraps || cells.back().back().size() > 1;
    }
  }
  std::string text;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    std::size_t height = 0;
    for (const auto& cell : cells[r]) {
      height = std::max(height, cell.size());
    }
    for (std::size_t line = 0; line < height; ++line) {
      std::string out;
      for (std::size_t c = 0; c < columns; ++c) {
        const std::string part = line < cells[r][c].size() ? cells[r][c][line] : "";
        out += part;
        if (c + 1 < columns) {
          out += std::string(width[c] - characterCount(part) + gap, ' ');
        }
      }
      text += out.substr(0, out.find_last_not_of(' ') + 1) + "\n";
    }
    if (r == 0) {
      for (std::size_t c = 0; c < columns; ++c) {
        text += std::string(width[c], '-') + (c + 1 < columns ? std::string(gap, ' ') : "\n");
      }
    } else if (anyWraps && r + 1 < cells.size()) {
      text += "\n";
    }
  }
  return text;
}

// A line of an example in the plain text, at most kTextColumns wide once
// indented by four: it breaks at a space, its spacing kept; a command goes on
// after a backslash, as a shell reads it, and printed text further indented.
std::string textExampleLine(std::string line) {
  const bool command = line.rfind("$ ", 0) == 0;
  const std::size_t lead = std::min<std::size_t>(line.find_first_not_of(' '), 20);
  const std::string indent(lead + 4, ' ');
  const std::size_t width = kTextColumns - 4 - (command ? 2 : 0);
  std::string text;
  while (characterCount(line) > kTextColumns - 4) {
    // The last space within the width that has a word before it.
    const std::size_t limit = firstCharacters(line, width + 1).size();
    const std::size_t space = line.rfind(' ', limit - 1);
    if (space == std::string::npos || space <= indent.size()) {
      break; // one word too long for a line: left whole
    }
    const std::size_t cut = line.find_last_not_of(' ', space) + 1;
    text += "    " + line.substr(0, cut) + (command ? " \\" : "") + "\n";
    line = indent + line.substr(line.find_first_not_of(' ', space));
  }
  return text + "    " + line + "\n";
}

// A console line longer than the column wraps, its continuation indented; a
// link in the corner leads back to the contents from anywhere on the page.
constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em;line-height:1.45;"
    "color:#222}\n"
    "table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #bbb;padding:.3em .6em;"
    "text-align:left;vertical-align:top}th{background:#eee}\n"
    "code{background:#f2f2f2;padding:0 .2em}pre{background:#f2f2f2;padding:.6em .8em;"
    "white-space:pre-wrap;overflow-wrap:anywhere;line-height:1.3}pre code{padding:0}\n"
    "pre.console code>span{display:block;padding-left:4ch;text-indent:-4ch}"
    "pre.console span.command{font-weight:bold}pre.console span.w{white-space:nowrap}\n"
    "figure{margin:1.5em 0}figure svg{max-width:100%;height:auto}"
    "figcaption{font-style:italic;color:#555}\n"
    "nav.contents{background:#f7f7f7;border:1px solid #ddd;padding:.2em 1em;margin:1em 0}"
    "nav.contents p{font-weight:bold;margin:.5em 0}\n"
    "a.to-contents{position:fixed;right:1em;bottom:1em;background:#fff;border:1px solid #bbb;"
    "border-radius:4px;padding:.2em .6em;text-decoration:none}\n";

} // namespace

std::string headingId(const std::string& heading) {
  std::string id;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80) {
      id += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      id += '-';
    }
  }
  return id;
}

std::vector<std::string> headingIds(const std::string& markdown) {
  std::vector<std::string> ids;
  for (const Heading& heading : headingsOf(Document(markdown))) {
    ids.push_back(heading.id);
  }
  return ids;
}

std::string guidePage(const std::string& markdown, const PictureReader& readPicture) {
  const Document document(markdown);
  const std::vector<Heading> headings = headingsOf(document);
  addPictures(document, readPicture);
  markConsoleCommands(document);
  addHeadingIds(document, headings);
  const std::string title = headings.empty() ? "" : headings.front().text;
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         escaped(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n" +
         document.render(&cmark_render_html) + "</body>\n</html>\n";
}

std::string guideText(const std::string& markdown, const std::string& pageName) {
  const Document document(markdown);
  const std::vector<Heading> headings = headingsOf(document);
  for (cmark_node* paragraph : document.nodes(CMARK_NODE_PARAGRAPH)) {
    if (cmark_node* picture = lonePicture(paragraph)) {
      cmark_node* replacement = cmark_node_new(CMARK_NODE_PARAGRAPH);
      for (const std::string& line :
           wrapped("(Picture in " + pageName + ": " + plainText(picture) + ".)", kTextColumns)) {
        if (cmark_node_first_child(replacement) != nullptr) {
          cmark_node_append_child(replacement, cmark_node_new(CMARK_NODE_SOFTBREAK));
        }
        cmark_node* words = cmark_node_new(CMARK_NODE_TEXT);
        cmark_node_set_literal(words, line.c_str());
        cmark_node_append_child(replacement, words);
      }
      replaceNode(paragraph, replacement);
    }
  }
  // A heading underlined, "=" under the title and "-" under the others.
  for (cmark_node* heading : document.nodes(CMARK_NODE_HEADING)) {
    const std::size_t length = characterCount(plainText(heading));
    cmark_node_append_child(heading, cmark_node_new(CMARK_NODE_LINEBREAK));
    cmark_node* rule = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(
        rule, std::string(length, cmark_node_get_heading_level(heading) == 1 ? '=' : '-').c_str());
    cmark_node_append_child(heading, rule);
  }
  // Examples indented, apart from the text around them.
  for (cmark_node* code : document.nodes(CMARK_NODE_CODE_BLOCK)) {
    std::string lines;
    std::istringstream input(cmark_node_get_literal(code));
    for (std::string line; std::getline(input, line);) {
      lines += line.empty() ? "\n" : textExampleLine(line);
    }
    cmark_node_set_literal(code, lines.c_str());
  }
  // Tables as columns that fit the text's width, kept as they are laid out.
  std::vector<cmark_node*> tables;
  {
    cmark_iter* iter = cmark_iter_new(document.root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter);
      if (event == CMARK_EVENT_ENTER && std::string(cmark_node_get_type_string(node)) == "table") {
        tables.push_back(node);
      }
    }
    cmark_iter_free(iter);
  }
  for (cmark_node* table : tables) {
    cmark_node* block = cmark_node_new(CMARK_NODE_CODE_BLOCK);
    cmark_node_set_literal(block, textTable(table).c_str());
    replaceNode(table, block);
  }
  // The contents under the title: the sections, and their subsections indented.
  const std::vector<cmark_node*> headingNodes = document.nodes(CMARK_NODE_HEADING);
  std::string contents;
  for (const Heading& heading : headings) {
    if (heading.level == 2 || heading.level == 3) {
      contents += std::string(heading.level == 2 ? "  " : "      ") + heading.text + "\n";
    }
  }
  if (!contents.empty() && !headingNodes.empty()) {
    cmark_node* block = cmark_node_new(CMARK_NODE_CODE_BLOCK);
    cmark_node_set_literal(block, ("Contents\n\n" + contents).c_str());
    cmark_node_insert_after(headingNodes.front(), block);
  }
  // Links as their words; lines as the text breaks them.
  return document.render([](cmark_node* root, int options, cmark_llist*) {
    return cmark_render_plaintext(root, options, 0);
  });
}

} // namespace zav::tool
