// Wildcard matching for platforms whose directory search has none of its own:
// '*' matches any run of characters (also none), '?' exactly one character;
// every other character stands for itself, compared byte for byte.
#pragma once

#include <string_view>

bool MatchWildcard(std::string_view pattern, std::string_view name);
