// A JSON value and its text: enough for the documents the read commands
// print (objects keep their keys in the order given).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cli {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() : value_(nullptr) {}
  Json(bool value) : value_(value) {}
  Json(int32_t value) : value_(static_cast<int64_t>(value)) {}
  Json(uint32_t value) : value_(static_cast<int64_t>(value)) {}
  Json(int64_t value) : value_(value) {}
  Json(const char *value) : value_(std::string(value)) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(Array value) : value_(std::move(value)) {}
  Json(Object value) : value_(std::move(value)) {}

  // The text on one line. Strings are taken as single-byte text: bytes
  // from 0x80 up are written as the characters U+0080 to U+00FF.
  std::string text() const;

 private:
  std::variant<std::nullptr_t, bool, int64_t, std::string, Array, Object> value_;
};

}  // namespace cli
