#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component_members.hpp"
#include "engine/core/scene.hpp"
#include "engine/space/mesh.hpp"
#include "engine/ui/widgets.hpp"

namespace qz {
namespace {

// The bytes a default construction writes: those that come out the same over two different
// fillings of the storage. Padding keeps the filling; every member with an initializer or a
// constructor of its own is written.
template <class T>
std::vector<bool> written_bytes() {
  std::vector<unsigned char> seen[2];
  const unsigned char fills[2] = {0xA5, 0x5A};
  for (int k = 0; k < 2; ++k) {
    void* raw = ::operator new (sizeof(T), std::align_val_t{alignof(T)});
    // through volatile, so the filling is not dropped as dead before the object's life begins
    auto* bytes = static_cast<volatile unsigned char*>(raw);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = fills[k];
    T* t = ::new (raw) T;
    for (size_t i = 0; i < sizeof(T); ++i) seen[k].push_back(static_cast<unsigned char>(bytes[i]));
    t->~T();
    ::operator delete (raw, std::align_val_t{alignof(T)});
  }
  std::vector<bool> out(sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = seen[0][i] == seen[1][i];
  return out;
}

// What a component's own base writes (its bookkeeping and the table pointer): none of the lists'.
struct Bare final : Component {
  const char* type_name() const override { return "Bare"; }
};

// The byte ranges of the members a list names, and those it names twice.
template <class T>
struct Ranges {
  const T& obj;
  std::vector<std::pair<size_t, size_t>> spans;
  template <class P>
  void add(P p) {
    const auto* at = reinterpret_cast<const unsigned char*>(&(obj.*p));
    size_t off = static_cast<size_t>(at - reinterpret_cast<const unsigned char*>(&obj));
    spans.emplace_back(off, off + sizeof(obj.*p));
  }
  template <class... P>
  void copy(P... p) {
    (add(p), ...);
  }
  template <class... P>
  void keep(P... p) {
    (add(p), ...);
  }
};

// Every byte the constructor writes beyond the base's lies in a listed member, and no member is
// listed twice: what comes back names what is wrong, empty when nothing is.
template <class T>
std::string unlisted() {
  std::vector<bool> written = written_bytes<T>();
  std::vector<bool> base = written_bytes<Bare>();
  T probe;
  Ranges<T> r{probe, {}};
  T::members(r);
  std::vector<int> owner(sizeof(T), 0);
  std::string out;
  for (auto [a, b] : r.spans)
    for (size_t i = a; i < b; ++i)
      if (++owner[i] == 2) out += " byte " + std::to_string(i) + " listed twice;";
  for (size_t i = 0; i < sizeof(T); ++i) {
    bool bookkeeping = i < base.size() && base[i];
    if (written[i] && !bookkeeping && owner[i] == 0) {
      size_t j = i;
      while (j < sizeof(T) && written[j] && owner[j] == 0) ++j;
      out += " bytes " + std::to_string(i) + ".." + std::to_string(j) + " in no list;";
      i = j;
    }
  }
  return out;
}

template <class T>
void expect_listed() {
  EXPECT_EQ(unlisted<T>(), "") << T::kTypeName;
}

template <class... T>
void expect_all_listed() {
  (expect_listed<T>(), ...);
}

TEST(ComponentMembers, EveryWidgetListsEveryMemberItsConstructorWrites) {
#if defined(__SANITIZE_ADDRESS__)
  // the sanitizer's build writes padding and base bookkeeping bytes of its own; the plain build checks
  GTEST_SKIP() << "byte layout check runs in the plain build";
#endif
  expect_all_listed<Text, Image, CanvasGroup, RectMask, TabScope, Button, Toggle, ToggleGroup, Slider,
                    Scrollbar, InputField, ScrollView, GridLayout, VerticalLayout, SizeFitter,
                    MeshRenderer>();
}

// The check itself: a member missing from a list, or listed twice, is named.
struct Forgets : Component {
  QZ_COMPONENT(Forgets)
 public:
  float listed = 1;
  bool forgotten = true;
  std::string also_forgotten = "x";
  template <class L>
  static void members(L& list) {
    list.copy(&Forgets::listed);
  }
};

struct Twice : Component {
  QZ_COMPONENT(Twice)
 public:
  int a = 1;
  template <class L>
  static void members(L& list) {
    list.copy(&Twice::a);
    list.keep(&Twice::a);
  }
};

TEST(ComponentMembers, TheCheckNamesAForgottenOrTwiceListedMember) {
  EXPECT_NE(unlisted<Forgets>().find("in no list"), std::string::npos);
  EXPECT_NE(unlisted<Twice>().find("listed twice"), std::string::npos);
}

// A copy takes the listed settings, points the references inside the copied subtree at the
// copies, keeps those outside it, and starts without what a list keeps back.
TEST(ComponentMembers, ACopyTakesSettingsAndRepointsOnlyInsideReferences) {
  Scene scene{Services{}};
  Object& outside = scene.canvas().add_child("outside");
  auto& outside_bar = outside.add<Scrollbar>();
  Object& form = scene.canvas().add_child("form");
  Object& label = form.add_child("label");
  auto& text = label.add<Text>();
  text.font_size = 21;
  auto& field = form.add<InputField>();
  field.text_component = &text;
  field.typed_content = InputField::Content::Integer;
  field.character_limit = 6;
  field.tab_stop = true;
  field.set_text("12345");
  field.set_caret(2);
  field.changed.push_back([](const std::string&) {});
  auto& view = form.add<ScrollView>();
  view.content = &label;
  view.viewport = &outside;
  view.vertical_bar = &outside_bar;
  view.elasticity = 0.3f;
  scene.load();

  Object& copy = form.clone_into(scene.canvas());
  auto* f = copy.get<InputField>();
  auto* v = copy.get<ScrollView>();
  ASSERT_TRUE(f && v);
  EXPECT_EQ(f->text_component, copy.find("label")->get<Text>());
  EXPECT_FLOAT_EQ(f->text_component->font_size, 21);
  EXPECT_EQ(f->text(), "12345");
  EXPECT_EQ(f->caret(), 5);  // a copy's caret starts at the end
  EXPECT_EQ(f->typed_content, InputField::Content::Integer);
  EXPECT_EQ(f->character_limit, 6);
  EXPECT_TRUE(f->tab_stop);
  EXPECT_TRUE(f->changed.empty());
  EXPECT_EQ(v->content, copy.find("label"));
  EXPECT_EQ(v->viewport, &outside);
  EXPECT_EQ(v->vertical_bar, &outside_bar);
  EXPECT_FLOAT_EQ(v->elasticity, 0.3f);
  // typing into the copy keeps to the copied rules and leaves the template alone
  f->focus();
  f->type_text("7x8");
  EXPECT_EQ(f->text(), "123457");
  EXPECT_EQ(field.text(), "12345");
}

}  // namespace
}  // namespace qz
