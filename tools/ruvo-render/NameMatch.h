#pragma once

#include <string>
#include <vector>

// Case-insensitive equality of two names.
bool same_name(const std::string& a, const std::string& b);

// The candidate closest to `name` by edit distance (ignoring case), or the
// empty string when none is close (about one edit per three characters).
std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates);
