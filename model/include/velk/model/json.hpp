#pragma once
// The model's text and JSON layer: Text (UTF-16, JavaScript order), the Json
// value with its parser and writer, and the JavaScript-ordered JsMap.

#include "velk/model/json/js_map.hpp"  // IWYU pragma: export
#include "velk/model/json/text.hpp"    // IWYU pragma: export
#include "velk/model/json/value.hpp"   // IWYU pragma: export
