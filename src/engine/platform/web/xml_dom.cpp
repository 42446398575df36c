// The XML reader of the browser face, over the page's DOMParser (web/page/qz_library.js keeps the
// parsed documents; this side holds only their numbers). Under node the runner hands in a
// DOMParser of its own (pre_node.js).
//   [x] parse errors, text or a second element outside the root: no document
//   [x] whitespace-only text dropped, entity and character references expanded (by the parser)
//   [x] inner XML written as the native reader writes it
#include <cstdlib>
#include <string>

#include "engine/platform/xml.hpp"

extern "C" {
int qz_js_xml_parse(const char* body, int size);
void qz_js_xml_free(int doc);
double qz_js_xml_child(int doc, double parent, const char* name);
double qz_js_xml_child_at(int doc, double parent, int position);
char* qz_js_xml_inner(int doc, double element);
}

namespace qz {
namespace {

// Node numbers are small integers handed out by the page; a double carries them exactly.
class DomDocument : public XmlDocument {
 public:
  explicit DomDocument(int id) : id_(id) {}
  ~DomDocument() override { qz_js_xml_free(id_); }
  DomDocument(const DomDocument&) = delete;
  DomDocument& operator=(const DomDocument&) = delete;

  Node document() const override { return 1; }  // the page numbers the document node 1
  Node child(Node parent, std::string_view name) const override {
    if (parent == kNone) return kNone;
    std::string n(name);
    return Node(qz_js_xml_child(id_, double(parent), n.c_str()));
  }
  Node child_at(Node parent, std::size_t position) const override {
    if (parent == kNone || position > 0x7fffffff) return kNone;
    return Node(qz_js_xml_child_at(id_, double(parent), int(position)));
  }
  std::string inner_xml(Node element) const override {
    if (element == kNone) return "";
    char* p = qz_js_xml_inner(id_, double(element));
    std::string out = p ? p : "";
    std::free(p);
    return out;
  }

 private:
  int id_;
};

}  // namespace

std::unique_ptr<XmlDocument> parse_xml(std::string_view body) {
  if (body.empty() || body.size() > 0x7fffffff) return nullptr;
  // the page reads the body as UTF-8 text of exactly this many bytes (a NUL inside is kept)
  int id = qz_js_xml_parse(body.data(), int(body.size()));
  if (id <= 0) return nullptr;
  return std::make_unique<DomDocument>(id);
}

}  // namespace qz
