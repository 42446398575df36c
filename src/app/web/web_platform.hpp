#pragma once
// The services of the browser face: the store on localStorage, the browser's device facts,
// emscripten_fetch for the web, Web Audio, the file input as the gallery, the subset fonts.
#include <memory>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/platform.hpp"

namespace qz {

class Clipboard;
class Font;
class FilePicker;
class WebAudio;
class WebDevice;

// Where the page's files are in its own file system (the data package).
inline constexpr const char* kWebAssets = "/assets";
inline constexpr const char* kWebInterfaceFont = "/assets/fonts/interface.otf";
inline constexpr const char* kWebDataDir = "/data";
inline constexpr const char* kWebConfig = "/data/config.toml";

// The page: real sound, the file input, the page's clipboard; the caller keeps them alive.
Platform page_platform(WebAudio* audio, FilePicker* gallery, Clipboard* clipboard);
// The node runner: silent sound and the scripted picker, HTTP answered synchronously.
Platform node_platform(const CliOptions& options);

// The page's font: the interface subset, then `later_subsets` (files in the page's file
// system) for what it lacks; a glyph none has is skipped, never a box.
std::unique_ptr<Font> page_font_chain(std::vector<std::string> later_subsets);

// The browser device of the current run (for the page's screen height), or null.
WebDevice* current_web_device();

}  // namespace qz
