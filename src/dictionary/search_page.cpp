#include "dictionary/search_page.h"

#include "common/errors.h"
#include "common/text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace {

// XML_PARSE_HUGE: without it libxml2 stops at 256 levels of nesting and silently drops
// the rest of the page. The page text is UTF-8 already, so a <meta charset> must not
// switch the decoder.
constexpr int PARSE_OPTIONS = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | XML_PARSE_HUGE;

using Match = bool (*)(const xmlNode*);

bool is_element(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

bool is_named(const xmlNode* node, const char* name) {
  return is_element(node) && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Whole-word match against the white-space-separated names of the class attribute.
bool has_class(const xmlNode* node, std::string_view name) {
  if (!is_element(node)) return false;
  for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
    if (attr->ns || std::strcmp(reinterpret_cast<const char*>(attr->name), "class") != 0) continue;
    std::string joined;
    std::string_view value;
    const xmlNode* child = attr->children;
    if (child && !child->next && child->type == XML_TEXT_NODE && child->content) {
      value = reinterpret_cast<const char*>(child->content);
    } else if (child) {
      xmlChar* s = xmlNodeListGetString(node->doc, child, 1);
      if (s) joined = reinterpret_cast<const char*>(s);
      xmlFree(s);
      value = joined;
    }
    // Each place where the name occurs, as a whole word.
    for (std::size_t at = value.find(name); at != std::string_view::npos; at = value.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      if ((at == 0 || is_html_space(value[at - 1])) && (end == value.size() || is_html_space(value[end])))
        return true;
    }
    return false;
  }
  return false;
}

bool is_concept_block(const xmlNode* n) { return is_named(n, "div") && has_class(n, "concept_light"); }
bool is_representation(const xmlNode* n) { return has_class(n, "concept_light-representation"); }
bool is_text(const xmlNode* n) { return has_class(n, "text"); }
bool is_reading_aid(const xmlNode* n) {
  return has_class(n, "furigana") || is_named(n, "rt") || is_named(n, "rp");
}
bool is_meaning_wrapper(const xmlNode* n) { return has_class(n, "meaning-wrapper"); }
bool is_meaning(const xmlNode* n) { return has_class(n, "meaning-meaning"); }
bool is_sentence_div(const xmlNode* n) { return is_named(n, "div") && has_class(n, "sentence"); }
bool is_sentence(const xmlNode* n) { return has_class(n, "sentence"); }
bool is_list(const xmlNode* n) { return is_named(n, "ul"); }
bool is_english(const xmlNode* n) { return has_class(n, "english"); }

bool has_children_to_walk(const xmlNode* node) {
  // Entity references point at their declaration's content: never walk into it.
  return node->children && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
                            node->type == XML_HTML_DOCUMENT_NODE);
}

// The node after `node` in document order without leaving `root` (nullptr: the whole tree).
xmlNode* next_node(xmlNode* node, const xmlNode* root, bool enter = true) {
  if (enter && has_children_to_walk(node)) return node->children;
  while (node && node != root) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

std::vector<xmlNode*> descendants(xmlNode* root, Match match) {
  std::vector<xmlNode*> found;
  for (xmlNode* n = next_node(root, root); n; n = next_node(n, root))
    if (match(n)) found.push_back(n);
  return found;
}

xmlNode* first_descendant(xmlNode* root, Match match) {
  for (xmlNode* n = next_node(root, root); n; n = next_node(n, root))
    if (match(n)) return n;
  return nullptr;
}

bool is_text_piece(const xmlNode* n) {
  return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
}

// Every text piece inside `root`, trimmed, empty ones dropped, joined with `sep`.
// With skip_english, English translations nested in the element stay out.
std::string text_of(xmlNode* root, std::string_view sep, bool skip_english = false) {
  std::string out;
  bool first = true;
  xmlNode* n = next_node(root, root);
  while (n) {
    if (is_text_piece(n)) {
      if (n->content) {
        const std::string piece = text::trim(reinterpret_cast<const char*>(n->content));
        if (!piece.empty()) {
          if (!first) out += sep;
          out += piece;
          first = false;
        }
      }
    } else if (skip_english && is_english(n)) {
      n = next_node(n, root, false);
      continue;
    }
    n = next_node(n, root);
  }
  return out;
}

class Page {
 public:
  explicit Page(const std::string& page_text) {
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    // Invalid bytes would make libxml2 fall back to Latin-1 for the rest of the page; a valid
    // page, nearly always, is parsed as it is, without a copy.
    std::string clean;
    std::string_view text = page_text;
    if (!text::is_valid_utf8(text)) text = clean = text::sanitize_utf8(page_text);
    if (text.size() > static_cast<std::size_t>(INT_MAX))
      throw VelmoriError("ParseError", "the search page is too large to parse");
    _doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", PARSE_OPTIONS);
    if (!_doc) return;
    // Document order of the elements, for comparing positions in english_after.
    std::intptr_t index = 0;
    for (xmlNode* n = root(); n; n = next_node(n, root()))
      if (is_element(n)) n->_private = reinterpret_cast<void*>(++index);
  }

  ~Page() {
    // Removed subtrees are freed only now, so no node that a later step still holds
    // (a block, a list, an English element) can be freed under it.
    for (auto it = _removed.rbegin(); it != _removed.rend(); ++it) xmlFreeNode(*it);
    if (_doc) xmlFreeDoc(_doc);
  }

  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  xmlNode* root() const { return reinterpret_cast<xmlNode*>(_doc); }

  void remove_matching(xmlNode* root, Match match) {
    std::vector<xmlNode*> found = descendants(root, match);
    // Reverse document order: inner matches go before the ones that hold them.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      xmlUnlinkNode(*it);
      _removed.push_back(*it);
    }
  }

  std::string key_of(xmlNode* representation) {
    if (xmlNode* written = first_descendant(representation, is_text))
      return text::norm_text(text_of(written, ""));
    remove_matching(representation, is_reading_aid);
    return text::norm_text(text_of(representation, ""));
  }

  // The first element after the start of `list` in document order (its own descendants
  // included, and anywhere further down the page) that is an English translation.
  xmlNode* english_after(xmlNode* list) {
    const bool in_document = attached(list);
    const std::intptr_t position = reinterpret_cast<std::intptr_t>(list->_private);
    // Nodes are only ever removed, so once nothing follows a position nothing follows
    // any later position either; this keeps pages without translations linear.
    if (in_document && _none_after > 0 && position > _none_after) return nullptr;
    for (xmlNode* n = next_node(list, nullptr); n; n = next_node(n, nullptr))
      if (is_english(n)) return n;
    if (in_document && (_none_after == 0 || position < _none_after)) _none_after = position;
    return nullptr;
  }

  // The Japanese sentence: direct text between the items is kept (unlisted words,
  // punctuation), comments and reading aids are not.
  std::string jp_from_ul(xmlNode* list) {
    remove_matching(list, is_reading_aid);
    std::string out;
    for (xmlNode* child = list->children; child; child = child->next) {
      if (is_text_piece(child)) {
        if (child->content) out += text::trim(reinterpret_cast<const char*>(child->content));
      } else if (is_element(child) && !is_english(child)) {
        // Older pages put the translation as the last item of the list itself.
        out += text_of(child, "", true);
      }
    }
    return out;
  }

 private:
  bool attached(const xmlNode* node) const {
    while (node->parent) node = node->parent;
    return node == root();
  }

  htmlDocPtr _doc = nullptr;
  std::vector<xmlNode*> _removed;
  std::intptr_t _none_after = 0;
};

std::string definition_of(xmlNode* wrapper) {
  std::vector<std::string> texts;
  for (xmlNode* meaning : descendants(wrapper, is_meaning)) texts.push_back(text_of(meaning, " "));
  return text::join(texts, "; ");
}

std::vector<xmlNode*> containers_of(xmlNode* wrapper) {
  std::vector<xmlNode*> found = descendants(wrapper, is_sentence_div);
  if (found.empty()) found = descendants(wrapper, is_sentence);
  if (found.empty()) found.push_back(wrapper);
  return found;
}

std::vector<ExamplePair> examples_of(Page& page, xmlNode* wrapper) {
  std::vector<ExamplePair> examples;
  std::set<std::pair<std::string, std::string>> seen;
  for (xmlNode* container : containers_of(wrapper)) {
    for (xmlNode* list : descendants(container, is_list)) {
      xmlNode* english = page.english_after(list);
      if (!english) english = first_descendant(container, is_english);
      if (!english) continue;
      std::string jp = text::trim(page.jp_from_ul(list));
      std::string en = text_of(english, " ");
      if (jp.empty() || en.empty()) continue;
      if (!seen.emplace(jp, en).second) continue;
      examples.push_back({std::move(jp), std::move(en)});
    }
  }
  return examples;
}

}  // namespace

std::vector<ExampleBlock> parse_word_page(const std::string& page_text) {
  std::vector<ExampleBlock> blocks;
  Page page(page_text);
  if (!page.root()) return blocks;
  for (xmlNode* block : descendants(page.root(), is_concept_block)) {
    xmlNode* representation = first_descendant(block, is_representation);
    if (!representation) continue;
    ExampleBlock out;
    out.key = page.key_of(representation);
    for (xmlNode* wrapper : descendants(block, is_meaning_wrapper)) {
      std::string def = definition_of(wrapper);
      if (def.empty()) continue;
      out.senses.push_back({std::move(def), examples_of(page, wrapper)});
    }
    blocks.push_back(std::move(out));
  }
  return blocks;
}
