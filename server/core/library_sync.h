// The versioned copy of each user's library. Every record is kept as the page sent it, one row per
// (collection, id), with the version of the push that last changed it. A pull answers the rows
// changed after the caller's version; a push merges record by record, keeping the newer side and
// never bringing back a deleted conversation, message or parked draft.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/push_body.h"
#include "ports/clock.h"
#include "ports/storage.h"

namespace kesto::sync {

inline constexpr std::size_t kMaxDeleteIds = 5000;

struct PushAnswer {
  bool stale = false;
  std::int64_t version = 0;
  std::size_t applied = 0;
};

class LibrarySync {
 public:
  LibrarySync(Storage& storage, Clock& clock) : storage_(storage), clock_(clock) {}

  // Stale when another session changed something after the push's base version: the caller must
  // pull and merge that first. A caller's own earlier pushes never make it stale, so a device
  // that keeps pushing without pulling in between is not sent round a pull each time.
  PushAnswer push(std::string_view user_id, std::string_view writer, const PushBody& body);
  // The pull answer's `data` object, {"data": {...}, "version": N}, as JSON text in pieces of
  // about a mebibyte, so that a large library is never copied into one string.
  std::vector<std::string> pull(std::string_view user_id, double since);
  // Deletes conversations with their messages and parked drafts; the markers reach other devices.
  // Reads the database once; throws StorageUnavailable when it cannot.
  void probe() { storage_.version_of(""); }
  std::size_t delete_conversations(std::string_view user_id, std::string_view writer,
                                   const std::vector<std::string>& ids);

 private:
  // Pushes of one user run one at a time; other users' pushes go on beside them.
  std::shared_ptr<std::mutex> lock_of(std::string_view user_id);

  Storage& storage_;
  Clock& clock_;
  std::mutex locks_guard_;
  std::unordered_map<std::string, std::weak_ptr<std::mutex>> locks_;
};

std::string deletion_marker(std::string_view id, double updated_at);

}  // namespace kesto::sync
