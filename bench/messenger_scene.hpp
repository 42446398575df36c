#pragma once
// The messenger screen as the app builds it, over a memory store, for the benchmarks that measure
// its lists: shown, its first frame run, stepped at 60 frames per second.
#include <memory>
#include <string>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/widgets.hpp"
#include "messenger/chat.hpp"
#include "messenger/views.hpp"

namespace qz::bench {

inline constexpr float kDt = 1.0f / 60.0f;

struct MessengerScene {
  MemoryStore store;
  Random rnd{1};
  std::unique_ptr<Scene> scene;
  Chat* chat = nullptr;

  // `contacts` stored contacts beside the presets (none: a first start writes the presets).
  explicit MessengerScene(int contacts = 0) {
    if (contacts > 0) {
      store.set_int("CHATCOUNT", contacts);
      for (int n = 1; n <= contacts; ++n) {
        store.set_str("CHATNAME" + std::to_string(n), "联系人 " + std::to_string(n));
        store.set_str("CHATPERSONID" + std::to_string(n), "CN>1711-11-" + std::to_string(n));
      }
    }
    Services s;
    s.store = &store;
    s.random = &rnd;
    scene = std::make_unique<Scene>(s);
    Object& screen = scene->canvas().add_child("Messenger");
    screen.stretch();
    screen.set_active(false);
    build_messenger(screen);
    scene->load();
    screen.set_active(true);
    scene->step(kDt);
    chat = screen.get<Chat>();
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) scene->step(kDt);
  }

  // Sends and receives `n` messages in the first conversation as the user does (every third a
  // reply), some long enough to wrap, then runs `settle` seconds so that every reply lands.
  void converse(int n, int settle) {
    chat->ChooseChat("TARQ", 1);
    for (int i = 0; i < n; ++i) {
      std::string text = "第 " + std::to_string(i) + " 条消息";
      if (i % 7 == 0) text += "，这一条长一些，会在气泡里折成两三行，好让布局算一算不同的高度。";
      if (i % 3 == 2) {
        chat->input_reply->set_text(text);
        chat->Reply();
      } else {
        chat->input_chatValue->set_text(text);
        chat->SendMessage();
      }
    }
    frames(settle * 60);
  }
};

}  // namespace qz::bench
