#pragma once
// Parsing large JSON texts (a reel document) into the same tree as json::parse, with fewer copies.

#include "app/model/json_io.h"

#include <string_view>

namespace cutloom::json {

// The tree json::parse gives, and the same FormatError for text that is not one JSON value; texts
// and keys are moved into the tree rather than copied, and every object's and array's list is made
// at its final size.
Json parseLarge(std::string_view text);

}  // namespace cutloom::json
