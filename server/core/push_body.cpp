#include "core/push_body.h"

#include <cmath>

#include <simdjson.h>

#include "core/errors.h"
#include "core/json_text.h"

namespace kesto::sync {
namespace {

using simdjson::SIMDJSON_PADDING;

constexpr std::size_t kKeepParserBytes = 4 * 1024 * 1024;
constexpr std::string_view kRefusedPrefix = "同步数据中有无效记录（";

[[noreturn]] void refuse_record(std::string_view collection, std::string_view id, std::string_view why) {
  std::string message(kRefusedPrefix);
  message += collection;
  message += " / ";
  message += id.empty() ? std::string("(无 id)") : shortened(id, 40);
  message += "）：";
  message += why;
  throw ServiceError(400, "invalid_record", std::move(message));
}

std::optional<std::string_view> collection_named(std::string_view key) {
  for (const auto name : kCollections)
    if (name == key) return name;
  return std::nullopt;
}

// The record's id for an error message, read leniently from a record that failed its checks.
std::string id_for_message(const char* data, std::size_t size) {
  thread_local simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  if (parser.iterate(data, size, size + SIMDJSON_PADDING).get(doc)) return {};
  simdjson::ondemand::object object;
  if (doc.get_object().get(object)) return {};
  std::string_view id;
  if (object.find_field_unordered("id").get_string().get(id)) return {};
  return std::string(id);
}

struct Span {
  std::string_view collection;
  std::string_view text;
  bool is_object;
};

// Walks the envelope and answers each record's span; record texts are checked afterwards.
std::vector<Span> record_spans(const char* data, std::size_t size, std::size_t capacity, double& base_version,
                               simdjson::error_code& failure) {
  thread_local simdjson::ondemand::parser parser;
  // Each worker keeps its parser for small bodies; the buffers of a large one are given back, so
  // idle workers do not hold on to memory the size of the largest push they ever saw.
  struct Release {
    std::size_t size;
    ~Release() {
      if (size > kKeepParserBytes) parser = simdjson::ondemand::parser{};
    }
  } release{size};
  std::vector<Span> spans;
  failure = simdjson::SUCCESS;
  simdjson::ondemand::document doc;
  if (auto error = parser.iterate(data, size, capacity).get(doc)) {
    failure = error;
    return spans;
  }
  simdjson::ondemand::object root;
  if (auto error = doc.get_object().get(root)) {
    failure = error;
    return spans;
  }
  bool saw_data = false;
  bool saw_version = false;
  base_version = NAN;
  for (auto field : root) {
    std::string_view key;
    if (auto error = field.unescaped_key().get(key)) {
      failure = error;
      return spans;
    }
    auto value = field.value();
    if (key == "baseVer" && !saw_version) {
      saw_version = true;
      double number = NAN;
      if (value.type() == simdjson::ondemand::json_type::number && !value.get_double().get(number)) {
        base_version = number;
      }
      continue;
    }
    if (key != "data" || saw_data) continue;
    saw_data = true;
    simdjson::ondemand::object collections;
    if (value.type() != simdjson::ondemand::json_type::object || value.get_object().get(collections)) {
      throw ServiceError(400, "invalid_payload");
    }
    for (auto entry : collections) {
      std::string_view name;
      if (auto error = entry.unescaped_key().get(name)) {
        failure = error;
        return spans;
      }
      auto collection = collection_named(name);
      auto list_value = entry.value();
      simdjson::ondemand::json_type type;
      if (auto error = list_value.type().get(type)) {
        failure = error;
        return spans;
      }
      if (!collection || type != simdjson::ondemand::json_type::array) continue;
      simdjson::ondemand::array list;
      if (auto error = list_value.get_array().get(list)) {
        failure = error;
        return spans;
      }
      for (auto element : list) {
        simdjson::ondemand::json_type element_type;
        if (auto error = element.type().get(element_type)) {
          failure = error;
          return spans;
        }
        std::string_view text;
        simdjson::error_code error = simdjson::SUCCESS;
        if (element_type == simdjson::ondemand::json_type::object) {
          simdjson::ondemand::object object;
          error = element.get_object().get(object);
          if (!error) error = object.raw_json().get(text);
        } else if (element_type == simdjson::ondemand::json_type::array) {
          simdjson::ondemand::array array;
          error = element.get_array().get(array);
          if (!error) error = array.raw_json().get(text);
        } else {
          text = element.raw_json_token();
        }
        if (error) {
          failure = error;
          return spans;
        }
        spans.push_back({*collection, text, element_type == simdjson::ondemand::json_type::object});
      }
    }
  }
  if (!saw_data) throw ServiceError(400, "invalid_payload");
  return spans;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned escape_value(std::string_view text, std::size_t at) {
  return static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
}

// JavaScript strings may hold half of a surrogate pair (a text cut inside an emoji), which
// JSON.stringify writes as a lone \uD83D escape and JSON.parse reads back. The record keeps its
// text as sent; only the copy that is checked has each lone half written as U+FFFD, which is the
// same length, so that the parser, which wants whole characters, can check the rest.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::string copy(text);
  bool changed = false;
  for (std::size_t i = 0; i + 1 < copy.size(); ++i) {
    if (copy[i] != '\\') continue;
    if (copy[i + 1] != 'u' || i + 6 > copy.size() || !is_hex(copy[i + 2]) || !is_hex(copy[i + 3]) ||
        !is_hex(copy[i + 4]) || !is_hex(copy[i + 5])) {
      ++i;  // some other escape: skip the escaped character
      continue;
    }
    const unsigned unit = escape_value(copy, i + 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 12 <= copy.size() && copy[i + 6] == '\\' && copy[i + 7] == 'u' &&
        is_hex(copy[i + 8]) && is_hex(copy[i + 9]) && is_hex(copy[i + 10]) && is_hex(copy[i + 11])) {
      const unsigned low = escape_value(copy, i + 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 11;  // a whole pair
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      copy.replace(i + 2, 4, "fffd");
      changed = true;
    }
    i += 5;
  }
  if (!changed) return std::nullopt;
  return copy;
}

IncomingRecord check_record(const Span& span) {
  // Sized for a typical record and grown for a larger one (up to the record limit), so each
  // worker holds a few kilobytes rather than buffers for the largest record there can be.
  thread_local simdjson::dom::parser parser = [] {
    simdjson::dom::parser made(kMaxRecordBytes + 1024);
    if (made.allocate(16 * 1024, kMaxRecordDepth)) throw std::bad_alloc();
    return made;
  }();
  if (!span.is_object) refuse_record(span.collection, {}, "记录必须是 JSON 对象");
  if (span.text.size() > kMaxRecordBytes) {
    refuse_record(span.collection, id_for_message(span.text.data(), span.text.size()), "单条记录超过 1 MiB");
  }
  simdjson::dom::element element;
  // The span lies inside the padded body, so the bytes past its end are readable.
  auto error = parser.parse(span.text.data(), span.text.size(), false).get(element);
  std::optional<std::string> checked_copy;
  if (error == simdjson::STRING_ERROR && (checked_copy = without_lone_surrogates(span.text))) {
    checked_copy->reserve(checked_copy->size() + SIMDJSON_PADDING);
    error = parser.parse(checked_copy->data(), checked_copy->size(), false).get(element);
  }
  if (error) {
    const std::string id = id_for_message(span.text.data(), span.text.size());
    if (error == simdjson::DEPTH_ERROR) refuse_record(span.collection, id, "嵌套超过 64 层");
    if (error == simdjson::UTF8_ERROR) refuse_record(span.collection, id, "文本不是有效的 UTF-8");
    throw ServiceError(400, "invalid_json");
  }
  IncomingRecord record;
  record.collection = span.collection;
  record.text = span.text;
  bool has_deleted = false;
  bool valid_time = false;
  bool has_id = false;
  for (auto [key, value] : simdjson::dom::object(element)) {
    if (key == "id") {
      std::string_view id;
      if (!value.get_string().get(id)) {
        record.id = std::string(id);
        has_id = true;
      }
    } else if (key == "updatedAt") {
      double time = 0;
      if (value.is_number() && !value.get_double().get(time) && std::isfinite(time) && time >= 0) {
        record.updated_at = time;
        valid_time = true;
      }
    } else if (key == "deleted") {
      has_deleted = true;
      record.deleted = value.is_bool() && bool(value);
    } else if (key == "conversationId" && owned_by_conversation(span.collection)) {
      std::string_view conversation;
      if (!value.get_string().get(conversation)) record.conversation_id = std::string(conversation);
    }
  }
  if (!has_id || !is_record_id(record.id)) {
    refuse_record(span.collection, record.id, "记录的 id 必须是 1–200 个字符的文本");
  }
  if (!valid_time) record.updated_at = 0;
  record.text_is_stored_form = !has_deleted && valid_time;
  return record;
}

// Names the first record holding bytes that are not UTF-8, for a body the parser refused as such.
[[noreturn]] void refuse_invalid_utf8(const std::string& body) {
  std::string copy = body;
  for (std::size_t i = 0; i < copy.size(); ++i)
    if (static_cast<unsigned char>(copy[i]) >= 0x80) copy[i] = '?';
  copy.reserve(copy.size() + SIMDJSON_PADDING);
  double ignored = 0;
  simdjson::error_code failure;
  std::vector<Span> spans;
  try {
    spans = record_spans(copy.data(), copy.size(), copy.capacity(), ignored, failure);
  } catch (const ServiceError&) {
    throw ServiceError(400, "invalid_json");
  }
  for (const auto& span : spans) {
    const std::size_t offset = static_cast<std::size_t>(span.text.data() - copy.data());
    std::string_view original(body.data() + offset, span.text.size());
    if (!is_valid_utf8(original)) {
      refuse_record(span.collection, id_for_message(span.text.data(), span.text.size()),
                    "文本不是有效的 UTF-8");
    }
  }
  throw ServiceError(400, "invalid_json");
}

}  // namespace

bool deletion_is_final(std::string_view collection) {
  return collection == "conversations" || collection == "messages" || collection == "parked";
}

bool owned_by_conversation(std::string_view collection) {
  return collection == "messages" || collection == "parked";
}

bool is_record_id(std::string_view id) {
  const std::size_t length = utf16_length(id);
  return length >= 1 && length <= kMaxIdLength;
}

PushBody read_push_body(std::string& body) {
  // The parser reads a little past the end; the records point into `body`, so it grows in place.
  if (body.capacity() < body.size() + SIMDJSON_PADDING) body.reserve(body.size() + SIMDJSON_PADDING);
  PushBody push;
  simdjson::error_code failure;
  std::vector<Span> spans = record_spans(body.data(), body.size(), body.capacity(), push.base_version, failure);
  if (failure == simdjson::UTF8_ERROR) refuse_invalid_utf8(body);
  if (failure == simdjson::INCORRECT_TYPE) throw ServiceError(400, "invalid_body");
  if (failure) throw ServiceError(400, "invalid_json");
  if (!std::isfinite(push.base_version) || push.base_version < 0) {
    throw ServiceError(400, "invalid_base_version");
  }
  push.records.reserve(spans.size());
  // Merge order is by collection; within one, the order of arrival.
  for (const auto name : kCollections) {
    for (const auto& span : spans)
      if (span.collection == name) push.records.push_back(check_record(span));
  }
  return push;
}

std::string stored_form(const IncomingRecord& record) {
  if (record.text_is_stored_form) return {};
  thread_local simdjson::dom::parser parser;
  simdjson::padded_string padded(record.text);
  simdjson::dom::object object;
  if (parser.parse(padded).get(object)) return std::string(record.text);
  std::string out = "{";
  bool first = true;
  bool wrote_time = false;
  auto separator = [&] {
    if (!first) out += ',';
    first = false;
  };
  for (auto [key, value] : object) {
    if (key == "deleted") continue;
    separator();
    append_json_string(out, key);
    out += ':';
    if (key == "updatedAt") {
      append_json_number(out, record.updated_at);
      wrote_time = true;
    } else {
      out += simdjson::minify(value);
    }
  }
  if (!wrote_time) {
    separator();
    out += "\"updatedAt\":";
    append_json_number(out, record.updated_at);
  }
  out += '}';
  return out;
}

}  // namespace kesto::sync
