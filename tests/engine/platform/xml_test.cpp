// The XML-reading contract every face's reader keeps (see engine/platform/xml.hpp).
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/xml.hpp"

namespace qz {
namespace {

using Node = XmlDocument::Node;

TEST(Xml, WellFormedOrNothing) {
  struct Case {
    const char* body;
    bool readable;
  } cases[] = {
      {"<a/>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><a>x</a>\n<?pi after?>\n", true},
      {"<!DOCTYPE a><a/>", true},
      {"<a>&amp;&lt;&gt;&quot;&apos;&#26469;&#x4EAC;</a>", true},
      {"", false},
      {"   ", false},
      {"plain text", false},
      {"<a>", false},
      {"<a></b>", false},
      {"<a/><b/>", false},           // two roots
      {"x<a/>", false},              // text before the root
      {"<a/>x", false},              // text after it
      {"<a>&nbsp;</a>", false},      // an entity nobody declared
      {"<a>fish & chips</a>", false},
      {"<a>&#;</a>", false},
      {"<a b=\"&x;\"/>", false},
      {"<a b=\"1\" b=\"2\"/>", false},
      {"<a b=1/>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_xml(c.body) != nullptr, c.readable) << c.body;
}

TEST(Xml, ChildrenByNameAndPosition) {
  auto doc = parse_xml(
      "<r>\n  <a>1</a>\n  text<!--c--><?p d?><![CDATA[<x>]]><ns:b/><b>2</b><b>3</b>\n</r>");
  ASSERT_TRUE(doc);
  Node r = doc->child(doc->document(), "r");
  ASSERT_NE(r, XmlDocument::kNone);
  // whitespace alone is no node; text, comment, PI and CDATA are
  const char* at[] = {"1", "", "", "", "", "", "2", "3"};
  for (size_t i = 0; i < std::size(at); ++i) {
    Node n = doc->child_at(r, i);
    ASSERT_NE(n, XmlDocument::kNone) << i;
    if (*at[i]) {
      EXPECT_EQ(doc->inner_xml(n), at[i]) << i;
    }
  }
  EXPECT_EQ(doc->child_at(r, 8), XmlDocument::kNone);
  EXPECT_EQ(doc->inner_xml(doc->child(r, "b")), "2");  // the first of that name
  EXPECT_EQ(doc->child(r, "ns"), XmlDocument::kNone);  // the whole name counts
  EXPECT_NE(doc->child(r, "ns:b"), XmlDocument::kNone);
  EXPECT_EQ(doc->child(r, "text"), XmlDocument::kNone);  // elements only
  // a path through a missing node ends in no node, without a check on each step
  EXPECT_EQ(doc->child(doc->child_at(doc->child(r, "zz"), 3), "a"), XmlDocument::kNone);
  EXPECT_EQ(doc->inner_xml(XmlDocument::kNone), "");
}

TEST(Xml, InnerXmlIsTheMarkupOfTheChildren) {
  struct Case {
    const char* inside;
    const char* inner;
  } cases[] = {
      {"110000", "110000"},
      {"", ""},
      {"北京<b>市</b> &amp; 郊区", "北京<b>市</b> &amp; 郊区"},
      {"a &gt; b &#60; c \"q\" 'q'", "a &gt; b &lt; c \"q\" 'q'"},
      {"<e  k = 'v&quot;w' j=\"&lt;\" ></e>", "<e k=\"v&quot;w\" j=\"&lt;\"/>"},
      {"<x><y><z>deep</z></y><w/></x>tail", "<x><y><z>deep</z></y><w/></x>tail"},
      {"<![CDATA[a<b]]><!--note--><?pi data?>", "<![CDATA[a<b]]><!--note--><?pi data?>"},
      {"line\r\nbreak", "line\nbreak"},
  };
  for (const Case& c : cases) {
    std::string body = std::string("<r><v>") + c.inside + "</v></r>";
    auto doc = parse_xml(body);
    ASSERT_TRUE(doc) << body;
    Node v = doc->child(doc->child(doc->document(), "r"), "v");
    EXPECT_EQ(doc->inner_xml(v), c.inner) << body;
  }
}

TEST(Xml, DeepNestingNeedsNoStack) {
  std::string body;
  for (int i = 0; i < 200000; ++i) body += "<d>";
  body += "x";
  for (int i = 0; i < 200000; ++i) body += "</d>";
  auto doc = parse_xml(body);
  ASSERT_TRUE(doc);
  Node top = doc->child(doc->document(), "d");
  EXPECT_EQ(doc->inner_xml(top).size(), body.size() - 7);
}

}  // namespace
}  // namespace qz
