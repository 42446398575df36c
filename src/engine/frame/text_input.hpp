#pragma once
// Typed text reaches a field through the face's own text input: the desktop's input method in the
// window, the hidden input over the field in the page. Which field takes it and where that field
// and its caret are on screen is worked out here, once, for every face.
#include "engine/render/geometry.hpp"

namespace qz {

class InputField;
class Scene;

// The field being edited, in screen pixels from the bottom-left corner.
struct TextInputPlace {
  InputField* field = nullptr;  // null: no field is edited
  Rect box;                     // the field's rect
  Rect caret;                   // its caret
};

// A face's text input; told once a frame, after the step, what is being edited now.
class TextInputSink {
 public:
  virtual ~TextInputSink() = default;
  virtual void follow(const TextInputPlace& place) = 0;
};

// The focused field while it can be typed into (active, enabled, interactable), and where it is.
TextInputPlace text_input_place(Scene& scene);

}  // namespace qz
