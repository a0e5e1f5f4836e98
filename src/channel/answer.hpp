// What a command-channel operation answers: a JSON result, raw bytes, or an error text.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

namespace velto::channel {

struct ErrorText {
  std::string text;
  int status = 500;  // what the page's transport sees; the text is what the caller gets
};

class Answer {
 public:
  static Answer json(nlohmann::json value) { return Answer(std::move(value)); }
  static Answer bytes(std::string data) { return Answer(Bytes{std::move(data)}); }
  static Answer error(std::string text, int status = 500) {
    return Answer(ErrorText{std::move(text), status});
  }

  bool is_json() const { return value_.index() == 0; }
  bool is_bytes() const { return value_.index() == 1; }
  bool is_error() const { return value_.index() == 2; }

  const nlohmann::json& json_value() const { return std::get<0>(value_); }
  const std::string& bytes_value() const { return std::get<1>(value_).data; }
  std::string& bytes_value() { return std::get<1>(value_).data; }
  const ErrorText& error_value() const { return std::get<2>(value_); }

 private:
  struct Bytes {
    std::string data;
  };
  using Value = std::variant<nlohmann::json, Bytes, ErrorText>;
  explicit Answer(nlohmann::json v) : value_(std::in_place_index<0>, std::move(v)) {}
  explicit Answer(Bytes b) : value_(std::in_place_index<1>, std::move(b)) {}
  explicit Answer(ErrorText e) : value_(std::in_place_index<2>, std::move(e)) {}
  Value value_;
};

// Called exactly once, on the thread that owns the channel.
using Reply = std::function<void(Answer)>;

}  // namespace velto::channel
