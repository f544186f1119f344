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
  for (cmark_node* paragraph : document.nodes(CMARK_NODE_PARAGRAPH)) {
    if (cmark_node* picture = lonePicture(paragraph)) {
      cmark_node* words = cmark_node_new(CMARK_NODE_TEXT);
      cmark_node_set_literal(
          words, ("(Picture in " + pageName + ": " + plainText(picture) + ".)").c_str());
      cmark_node* replacement = cmark_node_new(CMARK_NODE_PARAGRAPH);
      cmark_node_append_child(replacement, words);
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
      lines += line.empty() ? "\n" : "    " + line + "\n";
    }
    cmark_node_set_literal(code, lines.c_str());
  }
  // Links as their words; lines as the text breaks them.
  return document.render([](cmark_node* root, int options, cmark_llist*) {
    return cmark_render_plaintext(root, options, 0);
  });
}

} // namespace zav::tool
