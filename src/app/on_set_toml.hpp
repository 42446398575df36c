#pragma once
// The tables the cue sheet and the settings file share ([facts], [exhibition]); internal to
// the two readers, so only they see toml++.
#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 1
#endif
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <optional>
#include <string>

#include "app/cue_sheet.hpp"

namespace qz {

// "ORIGIN:LINE"
std::string toml_where(const std::string& origin, const toml::source_region& src);
std::optional<std::string> read_facts_table(const toml::node& node, const std::string& origin, FactList& out);
std::optional<std::string> read_exhibition_table(const toml::node& node, const std::string& origin,
                                                 ExhibitionLoop& out);

}  // namespace qz
