#pragma once
// Reading an XML document: the little the weather replies need (a child element by name, a child
// node by position, an element's inner XML), so one reader serves every face. Each face links
// one implementation of parse_xml(): pugixml natively (platform/native/xml_pugi.cpp), the
// browser's DOMParser in the page.
//
// What every implementation must agree on, so the faces read the same body the same way:
// - Well-formed or nothing: parse_xml() returns null for an empty body, a body that is not
//   well-formed XML, and one without exactly one root element. Markup after the root element
//   other than comments, processing instructions and whitespace also makes it null.
// - Nodes are what a DOM keeps, less the insignificant whitespace: elements, text, CDATA
//   sections, comments and processing instructions are nodes; a text node of whitespace alone
//   (between elements) is dropped and is never counted. Entity and character references are
//   expanded into the text. The XML declaration and the doctype are not nodes.
// - child_at() counts every node of that list; child() looks only at elements and compares the
//   whole tag name, prefix included, byte for byte.
// - inner_xml() writes the element's children back as markup in document order, with nothing
//   added between them: text with "&", "<" and ">" escaped as "&amp;", "&lt;", "&gt;"; elements
//   as <name attr="value">…</name>, or <name/> when empty; CDATA, comments and processing
//   instructions as written. A plain text child ("110000") comes back exactly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

class XmlDocument {
 public:
  // A node of this document, valid while the document lives; kNone stands for "no node".
  // Every query given kNone answers kNone (or ""), so a path of lookups needs one check at its end.
  using Node = std::uint64_t;
  static constexpr Node kNone = 0;

  virtual ~XmlDocument() = default;
  // The document node: the parent of the root element.
  virtual Node document() const = 0;
  // The first child element of `parent` whose tag name is `name`.
  virtual Node child(Node parent, std::string_view name) const = 0;
  // The child node of `parent` at `position` (0 is the first), counting every node kind kept.
  virtual Node child_at(Node parent, std::size_t position) const = 0;
  // The markup of the element's children, as described above; "" for kNone.
  virtual std::string inner_xml(Node element) const = 0;
};

// Parses a whole body. Never throws; null when the body is not a well-formed document.
std::unique_ptr<XmlDocument> parse_xml(std::string_view body);

}  // namespace qz
