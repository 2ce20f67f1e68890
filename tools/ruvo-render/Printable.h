#pragma once

#include <string>

// `text` with control characters escaped (\n, \t, \e, \xNN), so that a file
// name cannot move the cursor, clear the screen or fake a line of output.
std::string printable(const std::string& text);
