// The XML reader of the native faces, over pugixml.
//   [x] elements, text, CDATA, comments, processing instructions as nodes
//   [x] whitespace-only text dropped, entity and character references expanded
//   [x] refuses what pugixml would let pass but a DOM would not: text or a second element at the
//       top, an undeclared entity or a bare "&", an attribute given twice
//   [ ] entities declared in a doctype (refused, like any unknown entity)
// Every walk here is a loop, never recursion, so a deeply nested body cannot exhaust the stack.
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/platform/xml.hpp"

namespace qz {
namespace {

using Node = XmlDocument::Node;

Node handle(pugi::xml_node n) { return reinterpret_cast<Node>(n.internal_object()); }
pugi::xml_node node(Node h) { return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(h)); }

// Read with escapes left as written: every "&" must start a predefined entity or a character
// reference (pugixml passes any other through as text, a DOM refuses the document).
bool clean_text(const char* s) {
  static constexpr const char* kNamed[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
  for (const char* p = std::strchr(s, '&'); p; p = std::strchr(p + 1, '&')) {
    const char* r = p + 1;
    bool ok = false;
    if (*r == '#') {
      ++r;
      bool hex = *r == 'x';
      if (hex) ++r;
      const char* digits = r;
      while (hex ? std::isxdigit(static_cast<unsigned char>(*r)) : std::isdigit(static_cast<unsigned char>(*r))) ++r;
      ok = r != digits && *r == ';';
    } else {
      for (const char* name : kNamed) ok = ok || std::strncmp(r, name, std::strlen(name)) == 0;
    }
    if (!ok) return false;
  }
  return true;
}

bool clean_attributes(pugi::xml_node e, std::vector<std::string_view>& names) {
  names.clear();
  for (pugi::xml_attribute a : e.attributes()) {
    if (!clean_text(a.value())) return false;
    names.emplace_back(a.name());
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

bool well_formed(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node c : doc.children()) {
    switch (c.type()) {
      case pugi::node_element: ++elements; break;
      case pugi::node_comment:
      case pugi::node_pi:
      case pugi::node_declaration:
      case pugi::node_doctype: break;
      default: return false;  // text or CDATA outside the root
    }
  }
  if (elements != 1) return false;
  std::vector<std::string_view> names;
  pugi::xml_node n = doc.document_element();
  const pugi::xml_node root = n;
  while (n) {
    if (n.type() == pugi::node_pcdata && !clean_text(n.value())) return false;
    if (n.type() == pugi::node_element && !clean_attributes(n, names)) return false;
    // depth first: down, else along, else up until a sibling
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
  return true;
}

void escape(std::string& out, const char* s, bool attribute) {
  for (; *s; ++s) {
    switch (*s) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += *s;
    }
  }
}

void open_tag(std::string& out, pugi::xml_node e) {
  out += '<';
  out += e.name();
  for (pugi::xml_attribute a : e.attributes()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    escape(out, a.value(), true);
    out += '"';
  }
  out += e.first_child() ? ">" : "/>";
}

void write_leaf(std::string& out, pugi::xml_node n) {
  switch (n.type()) {
    case pugi::node_pcdata: escape(out, n.value(), false); break;
    case pugi::node_cdata:
      out += "<![CDATA[";
      out += n.value();
      out += "]]>";
      break;
    case pugi::node_comment:
      out += "<!--";
      out += n.value();
      out += "-->";
      break;
    case pugi::node_pi:
      out += "<?";
      out += n.name();
      if (*n.value()) {
        out += ' ';
        out += n.value();
      }
      out += "?>";
      break;
    default: break;
  }
}

class PugiDocument : public XmlDocument {
 public:
  pugi::xml_document doc;

  // a document is a node to pugixml: the copy is the node's handle, nothing is lost
  Node document() const override { return handle(doc); }  // NOLINT(cppcoreguidelines-slicing)

  Node child(Node parent, std::string_view name) const override {
    if (parent == kNone) return kNone;
    for (pugi::xml_node c : node(parent).children()) {
      if (c.type() == pugi::node_element && name == c.name()) return handle(c);
    }
    return kNone;
  }

  Node child_at(Node parent, std::size_t position) const override {
    if (parent == kNone) return kNone;
    pugi::xml_node c = node(parent).first_child();
    for (std::size_t i = 0; c && i < position; ++i) c = c.next_sibling();
    return c ? handle(c) : kNone;
  }

  std::string inner_xml(Node element) const override {
    std::string out;
    if (element == kNone) return out;
    const pugi::xml_node top = node(element);
    pugi::xml_node n = top.first_child();
    while (n) {
      if (n.type() == pugi::node_element) {
        open_tag(out, n);
        if (n.first_child()) {
          n = n.first_child();
          continue;
        }
      } else {
        write_leaf(out, n);
      }
      // close every element whose last child this was
      while (!n.next_sibling()) {
        n = n.parent();
        if (n == top) return out;
        out += "</";
        out += n.name();
        out += '>';
      }
      n = n.next_sibling();
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<XmlDocument> parse_xml(std::string_view body) {
  if (body.empty()) return nullptr;
  auto d = std::make_unique<PugiDocument>();
  unsigned opts = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                  pugi::parse_declaration;
  // first as written, to check what pugixml forgives; then with the references expanded
  // (as a fragment, so that text outside the root is kept to be refused)
  if (!d->doc.load_buffer(body.data(), body.size(), (opts & ~pugi::parse_escapes) | pugi::parse_fragment))
    return nullptr;
  if (!well_formed(d->doc)) return nullptr;
  if (!d->doc.load_buffer(body.data(), body.size(), opts)) return nullptr;
  return d;
}

}  // namespace qz
