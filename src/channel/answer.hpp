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
  // JSON whose field `field` carries bytes: travels as a frame like the calls do.
  static Answer frame(nlohmann::json value, std::string field, std::string data) {
    return Answer(Frame{std::move(value), std::move(field), std::move(data)});
  }

  bool is_json() const { return value_.index() == 0; }
  bool is_bytes() const { return value_.index() == 1; }
  bool is_error() const { return value_.index() == 2; }
  bool is_frame() const { return value_.index() == 3; }

  const nlohmann::json& json_value() const { return std::get<0>(value_); }
  const std::string& bytes_value() const { return std::get<1>(value_).data; }
  std::string& bytes_value() { return std::get<1>(value_).data; }
  const ErrorText& error_value() const { return std::get<2>(value_); }
  const nlohmann::json& frame_json() const { return std::get<3>(value_).json; }
  const std::string& frame_field() const { return std::get<3>(value_).field; }
  const std::string& frame_bytes() const { return std::get<3>(value_).data; }

 private:
  struct Bytes {
    std::string data;
  };
  struct Frame {
    nlohmann::json json;
    std::string field;
    std::string data;
  };
  using Value = std::variant<nlohmann::json, Bytes, ErrorText, Frame>;
  explicit Answer(nlohmann::json v) : value_(std::in_place_index<0>, std::move(v)) {}
  explicit Answer(Bytes b) : value_(std::in_place_index<1>, std::move(b)) {}
  explicit Answer(ErrorText e) : value_(std::in_place_index<2>, std::move(e)) {}
  explicit Answer(Frame f) : value_(std::in_place_index<3>, std::move(f)) {}
  Value value_;
};

// Called exactly once, on the thread that owns the channel.
using Reply = std::function<void(Answer)>;

}  // namespace velto::channel
