#include "core/library_sync.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "core/json_text.h"

namespace kesto::sync {
namespace {

constexpr int kMergeAttempts = 5;

struct Key {
  std::string_view collection;
  std::string_view id;
  bool operator==(const Key& other) const { return collection == other.collection && id == other.id; }
};

struct KeyHash {
  std::size_t operator()(const Key& key) const {
    return std::hash<std::string_view>{}(key.id) * 31 + std::hash<std::string_view>{}(key.collection);
  }
};

// The merge's view of the stored library: what storage holds, overlaid with what this merge wrote.
class MergeView {
 public:
  MergeView(Storage& storage, std::string_view user_id, std::vector<Key> keys) : keys_(std::move(keys)) {
    std::vector<RecordKey> wanted;
    wanted.reserve(keys_.size());
    for (const auto& key : keys_) wanted.push_back({key.collection, key.id});
    auto found = storage.read_records(user_id, wanted);
    stored_.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) stored_.emplace(keys_[i], std::move(found[i]));
  }

  const StoredRecord* find(std::string_view collection, std::string_view id) const {
    auto it = stored_.find(Key{collection, id});
    return it == stored_.end() || !it->second ? nullptr : &*it->second;
  }

  void write(std::string_view collection, std::string_view id, std::optional<std::string> conversation_id,
             double updated_at, bool deleted, std::string body) {
    ++applied_;
    auto it = stored_.find(Key{collection, id});
    if (it == stored_.end()) {
      owned_keys_.push_back(std::string(id));
      it = stored_.emplace(Key{collection, owned_keys_.back()}, std::nullopt).first;
    }
    it->second = StoredRecord{updated_at, deleted, conversation_id};
    auto [slot, added] = row_of_.emplace(it->first, rows_.size());
    RecordWrite row{collection, std::string(id), std::move(conversation_id), updated_at, deleted, std::move(body)};
    if (added) {
      rows_.push_back(std::move(row));
    } else {
      rows_[slot->second] = std::move(row);
    }
  }

  std::vector<RecordWrite>& rows() { return rows_; }
  std::size_t applied() const { return applied_; }

 private:
  std::vector<Key> keys_;
  std::deque<std::string> owned_keys_;
  std::unordered_map<Key, std::optional<StoredRecord>, KeyHash> stored_;
  std::unordered_map<Key, std::size_t, KeyHash> row_of_;
  std::vector<RecordWrite> rows_;
  std::size_t applied_ = 0;
};

const StoredRecord* deleted_conversation(const MergeView& view, const std::optional<std::string>& conversation_id) {
  if (!conversation_id) return nullptr;
  const StoredRecord* row = view.find("conversations", *conversation_id);
  return row && row->deleted ? row : nullptr;
}

void merge_record(MergeView& view, const IncomingRecord& record) {
  const auto collection = record.collection;
  const StoredRecord* stored = view.find(collection, record.id);
  const bool final_deletion = deletion_is_final(collection);
  const double updated_at = record.updated_at;

  if (record.deleted) {
    const bool replaces = !stored              ? true
                          : stored->deleted    ? updated_at > stored->updated_at
                                               : final_deletion || updated_at >= stored->updated_at;
    if (replaces) {
      auto conversation = stored ? stored->conversation_id : std::nullopt;
      view.write(collection, record.id, std::move(conversation), updated_at, true,
                 deletion_marker(record.id, updated_at));
    }
    return;
  }
  if (stored && stored->deleted && final_deletion) return;
  const StoredRecord* gone =
      owned_by_conversation(collection) ? deleted_conversation(view, record.conversation_id) : nullptr;
  if (gone) {
    // A message of a conversation deleted on another device: keep it deleted here too.
    if (!stored) {
      const double at = std::max(updated_at, gone->updated_at);
      view.write(collection, record.id, record.conversation_id, at, true, deletion_marker(record.id, at));
    }
    return;
  }
  if (stored && updated_at <= stored->updated_at) return;
  view.write(collection, record.id, record.conversation_id, updated_at, false, stored_form(record));
}

}  // namespace

std::string deletion_marker(std::string_view id, double updated_at) {
  std::string out = "{\"id\":";
  append_json_string(out, id);
  out += ",\"updatedAt\":";
  append_json_number(out, updated_at);
  out += ",\"deleted\":true}";
  return out;
}

std::shared_ptr<std::mutex> LibrarySync::lock_of(std::string_view user_id) {
  std::lock_guard guard(locks_guard_);
  auto& slot = locks_[std::string(user_id)];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  if (locks_.size() > 4096) {
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
  }
  return lock;
}

PushAnswer LibrarySync::push(std::string_view user_id, std::string_view writer, const PushBody& body) {
  const auto base = static_cast<std::int64_t>(std::floor(body.base_version));
  std::vector<Key> keys;
  keys.reserve(body.records.size() + 16);
  for (const auto& record : body.records) {
    keys.push_back({record.collection, record.id});
    if (record.conversation_id) keys.push_back({"conversations", *record.conversation_id});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.collection != b.collection ? a.collection < b.collection : a.id < b.id;
  });
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  auto lock = lock_of(user_id);
  std::lock_guard guard(*lock);
  for (int attempt = 1;; ++attempt) {
    const std::int64_t version = storage_.version_of(user_id);
    if (storage_.changed_by_others_since(user_id, base, writer)) return {true, version, 0};
    MergeView view(storage_, user_id, keys);
    for (const auto& record : body.records) merge_record(view, record);
    if (view.rows().empty()) return {false, version, view.applied()};
    try {
      const std::int64_t written = storage_.write_records(user_id, writer, version, view.rows());
      return {false, written, view.applied()};
    } catch (const VersionMoved&) {
      // Another instance wrote in between: merge again against what it wrote.
      if (attempt == kMergeAttempts) throw;
    }
  }
}

std::string LibrarySync::pull(std::string_view user_id, double since) {
  std::string out = "{\"data\":{";
  std::string_view open_collection;
  const auto after = static_cast<std::int64_t>(std::floor(since));
  // A caller that claims a version this store never reached has not seen this store at all (it
  // was reset or moved) and gets everything.
  const std::int64_t current = storage_.version_of(user_id);
  const std::int64_t from = after <= current ? after : 0;
  const std::int64_t version =
      storage_.read_changes(user_id, from, [&](std::string_view collection, std::string_view body) {
        if (collection != open_collection) {
          if (!open_collection.empty()) out += "],";
          append_json_string(out, collection);
          out += ":[";
          open_collection = collection;
        } else {
          out += ',';
        }
        out += body;
      });
  if (!open_collection.empty()) out += ']';
  out += "},\"version\":";
  out += std::to_string(version);
  out += '}';
  return out;
}

std::size_t LibrarySync::delete_conversations(std::string_view user_id, std::string_view writer,
                                              const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  for (const auto& id : ids)
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  std::vector<Key> keys;
  for (const auto& id : unique) keys.push_back({"conversations", id});

  auto lock = lock_of(user_id);
  std::lock_guard guard(*lock);
  for (int attempt = 1;; ++attempt) {
    const std::int64_t version = storage_.version_of(user_id);
    const auto now = static_cast<double>(clock_.now_ms());
    // Owned records are written beside the conversations; their keys must be in the view.
    std::vector<std::pair<std::string, std::vector<OwnedRecord>>> owned;
    std::vector<Key> all_keys = keys;
    for (const auto& id : unique) {
      owned.emplace_back(id, storage_.live_records_of_conversation(user_id, id));
    }
    for (auto& [conversation, items] : owned)
      for (auto& item : items) {
        const auto name = item.collection == "messages" ? std::string_view("messages") : std::string_view("parked");
        all_keys.push_back({name, item.id});
      }
    MergeView view(storage_, user_id, all_keys);
    for (const auto& [id, items] : owned) {
      const StoredRecord* stored = view.find("conversations", id);
      if (stored && stored->deleted) continue;
      const double at = std::max(now, stored ? stored->updated_at : 0.0);
      view.write("conversations", id, std::nullopt, at, true, deletion_marker(id, at));
      for (const auto& item : items) {
        const auto name = item.collection == "messages" ? std::string_view("messages") : std::string_view("parked");
        const double item_at = std::max(at, item.updated_at);
        view.write(name, item.id, id, item_at, true, deletion_marker(item.id, item_at));
      }
    }
    if (view.rows().empty()) return unique.size();
    try {
      storage_.write_records(user_id, writer, version, view.rows());
      return unique.size();
    } catch (const VersionMoved&) {
      if (attempt == kMergeAttempts) throw;
    }
  }
}

}  // namespace kesto::sync
