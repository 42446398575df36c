#pragma once
// Debug lines: standard error and, once a face has opened it, the log file in the data folder.
// Standard output stays free for what scripts ask to print.
#include <string>

namespace qz {

void log_line(const std::string& line);
// Appends to this file from now on; an empty path stops file logging. Returns false (and keeps
// logging to standard error only) when the file cannot be opened.
bool set_log_file(const std::string& path);

}  // namespace qz
