#pragma once
// What a face hands to the host: every service that differs between the window, the headless
// runner and the page. The host constructs none of them itself, so a face carries only its own
// libraries (the native faces build theirs in app/native/, the page in app/web/).
//
// Lifetimes: the per-run services (store, device, HTTP) are made anew by their factory for every
// run, so a `restart` reopens them; the borrowed ones (audio, gallery, clipboard) belong to the
// face and must outlive the host.
#include <functional>
#include <memory>
#include <string>

namespace qz {

class AudioBackend;
class Clipboard;
class DeviceFacts;
class Font;
class GalleryPicker;
class HttpClient;
class Host;
class Store;

// Cues from outside the program (the native faces' OSC link): the face calls before_frame()
// before the on-set pump and after_draw() once the frame is drawn.
class RemoteCues {
 public:
  virtual ~RemoteCues() = default;
  virtual void before_frame() = 0;
  virtual void after_draw() = 0;
};

// A store opened for one run, with the one-line notice it raised while opening (a store file
// moved aside, values kept for this run only), or an empty notice.
struct OpenedStore {
  std::unique_ptr<Store> store;
  std::string notice;
};

struct Platform {
  // True for the faces without a display of their own (the headless runner, the node runner):
  // HTTP polls wait for their answers, so script runs are exact.
  bool headless = true;
  // The face is held in the hand (the page on a phone): its hints speak of fingers.
  bool fingers = false;

  // Where the data folder and the settings file are when no flag names them; empty means the
  // current folder and no settings file.
  std::string default_data_dir;
  std::string default_config_path;
  // The folder holding pictures/NAME.png and sounds/NAME.wav.
  std::string assets_dir;

  // Opens the preference store kept in `data_dir`. Required.
  std::function<OpenedStore(const std::string& data_dir)> open_store;
  // The device the app runs on (the host wraps it so scripts can set each fact). Required.
  std::function<std::unique_ptr<DeviceFacts>()> open_device;
  // The web client. Required.
  std::function<std::unique_ptr<HttpClient>()> open_http;
  // The font the texts are drawn with, from the `font` setting (empty: the face's default):
  // the first face of the chain. Null with `error` set when the named face will not load (the
  // start then fails with that message); null without an error, or no function, leaves the
  // engine's system default in place.
  std::function<std::unique_ptr<Font>(const std::string& setting, std::string& error)> open_font;

  // Opens remote cues after the host started, `face` naming it to a relay. Null when they were
  // not asked for; null with `error` set when they were and cannot start (the face stops). No
  // function: the face takes no remote cues.
  std::function<std::unique_ptr<RemoteCues>(Host& host, const std::string& face, std::string& error)> open_remote;

  // Borrowed from the face. Null audio plays silently for each clip's length; a null gallery
  // leaves the scripted picker (`pick PATH`) answering; a null clipboard keeps its text in memory.
  AudioBackend* audio = nullptr;
  GalleryPicker* gallery = nullptr;
  Clipboard* clipboard = nullptr;
};

}  // namespace qz
