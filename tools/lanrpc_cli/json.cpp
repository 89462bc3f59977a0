/*
 * Serialises a Json value as compact text with no spaces: null, booleans, 64-bit integers, escaped
 * strings, arrays, and objects with their members in stored order, recursing into nested values.
 */
#include "json.hpp"

#include <cstdio>

namespace cli {
namespace {

void appendString(std::string &out, const std::string &text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Quote, backslash, newline, carriage return and tab get their short JSON escapes.
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string Json::text() const {
  std::string out;
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out = "null";
  } else if (const bool *flag = std::get_if<bool>(&value_)) {
    out = *flag ? "true" : "false";
  } else if (const int64_t *number = std::get_if<int64_t>(&value_)) {
    out = std::to_string(*number);
  } else if (const std::string *string = std::get_if<std::string>(&value_)) {
    appendString(out, *string);
  } else if (const Array *array = std::get_if<Array>(&value_)) {
    out += '[';
    for (size_t i = 0; i < array->size(); ++i) out += (i > 0 ? "," : "") + (*array)[i].text();
    out += ']';
  } else {
    // Object is the only alternative left after the tests above; std::get throws
    // std::bad_variant_access if the variant held anything else.
    const Object &object = std::get<Object>(value_);
    out += '{';
    for (size_t i = 0; i < object.size(); ++i) {
      if (i > 0) out += ',';
      appendString(out, object[i].first);
      out += ':' + object[i].second.text();
    }
    out += '}';
  }
  return out;
}

}  // namespace cli
