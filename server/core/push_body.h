// Reading a push body: `{"data": {<collection>: [record, …], …}, "baseVer": N}`. Each record is
// checked once (a JSON object with a text id of 1–200 characters, valid UTF-8, nested at most 64
// levels, at most 1 MiB) and kept as the text it arrived as, so a pull can serve it unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::sync {

// Collections in the order a push is merged: conversations first, so that messages of a
// conversation deleted in the same push are recognised as such.
inline constexpr std::array<std::string_view, 6> kCollections = {
    "conversations", "messages", "parked", "favorites", "fixedContents", "settings"};

inline constexpr std::size_t kMaxIdLength = 200;
inline constexpr std::size_t kMaxRecordBytes = 1024 * 1024;
inline constexpr std::size_t kMaxRecordDepth = 64;

// A deletion in these collections is final: a live copy arriving later does not undo it.
bool deletion_is_final(std::string_view collection);
// Records that belong to a conversation and go with it.
bool owned_by_conversation(std::string_view collection);
bool is_record_id(std::string_view id);

struct IncomingRecord {
  std::string_view collection;  // one of kCollections
  std::string id;
  std::optional<std::string> conversation_id;
  double updated_at = 0;
  bool deleted = false;
  std::string_view text;  // the record as it arrived (points into the body)
  // The text can be served as it is: no `deleted` field and a valid `updatedAt`.
  bool text_is_stored_form = false;
};

struct PushBody {
  double base_version = 0;
  std::vector<IncomingRecord> records;  // grouped in the order of kCollections
};

// The records point into `body`, which must outlive them; its capacity is grown for the parser's
// padding if it has none. Throws ServiceError.
PushBody read_push_body(std::string& body);

// The record's stored text with `updatedAt` set and any `deleted` field dropped; empty when the
// text as it arrived is already that.
std::string stored_form(const IncomingRecord& record);

}  // namespace kesto::sync
