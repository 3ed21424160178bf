/*
 * Merges pushed records into a user's stored library, answers pulls as JSON pieces and deletes
 * conversations together with the records they own. Both writers work alike: under the user's lock
 * they read the version, collect keys in a MergeView, load them in one read, decide record by
 * record, and write the resulting rows against that version. If storage reports that the version
 * moved, the whole round is repeated from a fresh read. The lock orders writers within this
 * LibrarySync; the version check covers writers elsewhere.
 */
#include "core/library_sync.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <thread>
#include <iterator>
#include <cmath>
#include <map>

#include "core/json_text.h"

namespace kesto::sync {
namespace {

// Instances sharing one database can race for a user: the loser merges again against what the
// winner wrote. A short random pause keeps a crowd of them from racing in step.
constexpr int kMergeAttempts = 20;

void pause_before_retry(int attempt) {
  thread_local std::minstd_rand random{std::random_device{}()};
  // The range grows with the attempt: the first retry waits 1 to 5 ms, the nineteenth 1 to 95 ms.
  const int most = std::min(5 * attempt, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(random() % static_cast<unsigned>(most))));
}

// Collection ranks in byte order of their names.
constexpr auto kCollectionsByName = [] {
  // A name's rank is the number of names that sort below it. The extra last entry ranks unknown
  // collections after the known ones.
  std::array<std::uint8_t, kCollections.size() + 1> order{};
  for (std::size_t i = 0; i < kCollections.size(); ++i) {
    std::uint8_t below = 0;
    for (const auto other : kCollections) below += other < kCollections[i] ? 1 : 0;
    order[i] = below;
  }
  order[kCollections.size()] = static_cast<std::uint8_t>(kCollections.size());
  return order;
}();

std::uint8_t collection_index(std::string_view collection) {
  for (std::size_t i = 0; i < kCollections.size(); ++i)
    if (kCollections[i] == collection) return static_cast<std::uint8_t>(i);
  return static_cast<std::uint8_t>(kCollections.size());
}

// The merge's view of the stored library: what storage holds for the keys the merge asked about,
// overlaid with what this merge wrote. Keys are deduplicated by sorting, so the database is read
// in key order and each key once, and lookups during the merge are plain indices.
class MergeView {
 public:
  // Answers the index of a key added with add(), valid after load().
  using Slot = std::uint32_t;

  // `lookup` marks a key read only to look at (a message's conversation), which many records share.
  Slot add(std::string_view collection, std::string_view id, bool lookup = false) {
    // Only views are kept, so the strings passed in must outlive this object's use of them.
    wanted_.push_back({collection_index(collection), lookup, collection, id});
    return static_cast<Slot>(wanted_.size() - 1);
  }

  void load(Storage& storage, std::string_view user_id) {
    // The order of the database's own key (collection, then id, byte by byte), which lets it
    // answer a large set of keys in one pass. A whole library arrives mostly in that order
    // already, so sorting is skipped where it is, and the shared lookups are narrowed first.
    auto less = [&](Slot a, Slot b) {
      const auto& x = wanted_[a];
      const auto& y = wanted_[b];
      return x.rank != y.rank ? kCollectionsByName[x.rank] < kCollectionsByName[y.rank] : x.id < y.id;
    };
    // Used on neighbouring lookups only; duplicates further apart sort next to each other and are
    // folded when the keys are built.
    auto same = [&](Slot a, Slot b) { return wanted_[a].rank == wanted_[b].rank && wanted_[a].id == wanted_[b].id; };
    std::vector<Slot> primary;
    std::vector<Slot> lookups;
    std::vector<Slot> stands_for(wanted_.size());
    primary.reserve(wanted_.size());
    for (Slot i = 0; i < wanted_.size(); ++i) {
      stands_for[i] = i;
      if (!wanted_[i].lookup) {
        primary.push_back(i);
      } else if (!lookups.empty() && same(lookups.back(), i)) {
        stands_for[i] = lookups.back();  // the same conversation as the message before
      } else {
        lookups.push_back(i);
      }
    }
    if (!std::is_sorted(primary.begin(), primary.end(), less)) std::sort(primary.begin(), primary.end(), less);
    std::sort(lookups.begin(), lookups.end(), less);
    std::vector<Slot> order;
    order.reserve(primary.size() + lookups.size());
    // std::merge needs both inputs sorted by the same order, which the two lines above ensure.
    std::merge(primary.begin(), primary.end(), lookups.begin(), lookups.end(), std::back_inserter(order), less);

    unique_of_.assign(wanted_.size(), 0);
    std::vector<RecordKey> keys;
    keys.reserve(order.size());
    // Equal keys are adjacent here, so comparing with the last one is enough. Adding m1, c1
    // (lookup), m2, c1 (lookup) gives the keys c1, m1, m2 and, after the loop below, the slot
    // mapping 1, 0, 2, 0.
    for (const Slot slot : order) {
      const auto& key = wanted_[slot];
      if (keys.empty() || keys.back().collection != key.collection || keys.back().id != key.id) {
        keys.push_back({key.collection, key.id});
      }
      unique_of_[slot] = static_cast<Slot>(keys.size() - 1);
    }
    // Slots folded into an earlier lookup were not in the order above and take its index. A
    // representative stands for itself, so updating in place is sound.
    for (Slot i = 0; i < wanted_.size(); ++i) unique_of_[i] = unique_of_[stands_for[i]];
    keys_ = std::move(keys);
    // Every later lookup indexes this result by key position, so it must hold one entry per key,
    // in the order of the keys.
    stored_ = storage.read_records(user_id, keys_);
    row_of_.assign(keys_.size(), kNoRow);
  }

  // Shows writes made earlier in the same merge as well as what was loaded. The pointer refers
  // into stored_, so a write to the same key changes what it points at.
  const StoredRecord* find(Slot added) const {
    const auto& found = stored_[unique_of_[added]];
    return found ? &*found : nullptr;
  }

  void write(Slot added, std::optional<std::string> conversation_id, double updated_at, bool deleted,
             std::string made, std::string_view arrived = {}) {
    ++applied_;
    const Slot key = unique_of_[added];
    // The overlay makes later records of this merge see the new state. It copies conversation_id,
    // because the row below takes the original by move.
    stored_[key] = StoredRecord{updated_at, deleted, conversation_id};
    RecordWrite row{keys_[key].collection, std::string(keys_[key].id), std::move(conversation_id), updated_at,
                    deleted, arrived, std::move(made)};
    // A key written twice keeps one row holding the last write, while applied_ counts both.
    if (row_of_[key] == kNoRow) {
      row_of_[key] = static_cast<Slot>(rows_.size());
      rows_.push_back(std::move(row));
    } else {
      rows_[row_of_[key]] = std::move(row);
    }
  }

  std::vector<RecordWrite>& rows() { return rows_; }
  std::size_t applied() const { return applied_; }

 private:
  static constexpr Slot kNoRow = ~Slot{0};
  struct Wanted {
    std::uint8_t rank;
    bool lookup;
    std::string_view collection;
    std::string_view id;
  };
  std::vector<Wanted> wanted_;
  // Two index steps lead from a record to its output: unique_of_ maps a slot to a key, and row_of_
  // maps a key to its row, or kNoRow while nothing has been written.
  std::vector<Slot> unique_of_;
  std::vector<RecordKey> keys_;
  std::vector<std::optional<StoredRecord>> stored_;
  std::vector<Slot> row_of_;
  std::vector<RecordWrite> rows_;
  std::size_t applied_ = 0;
};

// conversation is set only for records owned by a conversation that name one.
struct MergeSlots {
  MergeView::Slot record;
  std::optional<MergeView::Slot> conversation;
};

// Decides one record against the view and writes at most one row. Because the view includes
// earlier writes, the order of records matters: a message sees a conversation deleted in the same
// push only if that deletion was merged first.
void merge_record(MergeView& view, const IncomingRecord& record, const MergeSlots& slots) {
  const auto collection = record.collection;
  const StoredRecord* stored = view.find(slots.record);
  const bool final_deletion = deletion_is_final(collection);
  const double updated_at = record.updated_at;

  if (record.deleted) {
    // With a live row stored at 100, a deletion at 90 wins only where deletion is final, while one
    // at 100 wins everywhere. Over an existing marker at 100, only a later time such as 101
    // replaces it.
    const bool replaces = !stored              ? true
                          : stored->deleted    ? updated_at > stored->updated_at
                                               : final_deletion || updated_at >= stored->updated_at;
    if (replaces) {
      // Copied out before the write, which overwrites the entry stored points at. The marker thus
      // stays tied to its conversation.
      auto conversation = stored ? stored->conversation_id : std::nullopt;
      view.write(slots.record, std::move(conversation), updated_at, true, deletion_marker(record.id, updated_at));
    }
    return;
  }
  if (stored && stored->deleted && final_deletion) return;
  const StoredRecord* conversation = slots.conversation ? view.find(*slots.conversation) : nullptr;
  const StoredRecord* gone = conversation && conversation->deleted ? conversation : nullptr;
  if (gone) {
    // A message of a conversation deleted on another device: keep it deleted here too.
    if (!stored) {
      // The later time is used: a message at 50 in a conversation deleted at 80 gets a marker at
      // 80.
      const double at = std::max(updated_at, gone->updated_at);
      view.write(slots.record, record.conversation_id, at, true, deletion_marker(record.id, at));
    }
    return;
  }
  // On equal times a live record loses to what is stored, so pushing the same record again writes
  // nothing.
  if (stored && updated_at <= stored->updated_at) return;
  // stored_form is empty when the arrived text can be kept as it is, so both texts are handed
  // over.
  view.write(slots.record, record.conversation_id, updated_at, false, stored_form(record), record.text);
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

// The map holds only weak pointers, so a mutex lives as long as some caller holds it. Callers must
// keep the returned pointer until they have unlocked.
std::shared_ptr<std::mutex> LibrarySync::lock_of(std::string_view user_id) {
  std::lock_guard guard(locks_guard_);
  auto& slot = locks_[std::string(user_id)];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  // Dropping expired entries bounds the map by the locks in use. The entry just handed out
  // survives, since lock still owns it.
  if (locks_.size() > 4096) {
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
  }
  return lock;
}

PushAnswer LibrarySync::push(std::string_view user_id, std::string_view writer, const PushBody& body) {
  const auto base = static_cast<std::int64_t>(std::floor(body.base_version));
  // Declared before the guard so that it is destroyed after it; the mutex must still exist when
  // the guard unlocks.
  auto lock = lock_of(user_id);
  std::lock_guard guard(*lock);
  for (int attempt = 1;; ++attempt) {
    // Read again on each attempt, so a push that lost a race to another writer can still end as
    // stale.
    const auto [version, stale] = storage_.version_and_changes_since(user_id, base, writer);
    if (stale) return {true, version, 0};
    MergeView view;
    std::vector<MergeSlots> slots;
    slots.reserve(body.records.size());
    for (const auto& record : body.records) {
      MergeSlots slot{view.add(record.collection, record.id), std::nullopt};
      if (owned_by_conversation(record.collection) && record.conversation_id) {
        slot.conversation = view.add("conversations", *record.conversation_id, true);
      }
      slots.push_back(slot);
    }
    view.load(storage_, user_id);
    for (std::size_t i = 0; i < body.records.size(); ++i) merge_record(view, body.records[i], slots[i]);
    // Nothing won, so no write happens and the version stays as it was.
    if (view.rows().empty()) return {false, version, view.applied()};
    try {
      const std::int64_t written = storage_.write_records(user_id, writer, version, view.rows());
      return {false, written, view.applied()};
    } catch (const VersionMoved&) {
      // Another instance wrote in between: merge again against what it wrote.
      if (attempt == kMergeAttempts) throw;
      pause_before_retry(attempt);
    }
  }
}

std::vector<std::string> LibrarySync::pull(std::string_view user_id, double since) {
  constexpr std::size_t kPieceBytes = 1024 * 1024;
  std::vector<std::string> pieces(1);
  pieces.back().reserve(kPieceBytes + 4096);
  // A new piece begins only once the last has reached the limit, and a record is never split, so a
  // piece can exceed it. Adding a piece may move the others, so a reference from one call must not
  // be used after the next.
  auto out = [&]() -> std::string& {
    if (pieces.back().size() >= kPieceBytes) {
      pieces.emplace_back();
      pieces.back().reserve(kPieceBytes + 4096);
    }
    return pieces.back();
  };
  out() += "{\"data\":{";
  std::string_view open_collection;
  const auto after = static_cast<std::int64_t>(std::floor(since));
  // A caller that claims a version this store never reached has not seen this store at all (it
  // was reset or moved) and gets everything.
  const std::int64_t current = storage_.version_of(user_id);
  // A caller claiming 12 when the store is at 9 reads from 0; one claiming 9 or less reads from
  // its own version.
  const std::int64_t from = after <= current ? after : 0;
  const std::int64_t version =
      storage_.read_changes(user_id, from, [&](std::string_view collection, std::string_view body) {
        std::string& piece = out();
        // Rows must arrive grouped by collection, or the same key would be opened twice. An empty
        // open_collection means no array is open yet, so there is none to close.
        if (collection != open_collection) {
          if (!open_collection.empty()) piece += "],";
          append_json_string(piece, collection);
          piece += ":[";
          open_collection = collection;
        } else {
          piece += ',';
        }
        piece += body;
      });
  std::string& tail = out();
  if (!open_collection.empty()) tail += ']';
  // This is the version returned by read_changes with the rows, not the one looked up beforehand.
  tail += "},\"version\":";
  tail += std::to_string(version);
  tail += '}';
  return pieces;
}

std::size_t LibrarySync::delete_conversations(std::string_view user_id, std::string_view writer,
                                              const std::vector<std::string>& ids) {
  // Repeats are dropped, so each id has one entry in doomed at the same index. The returned count
  // is of distinct ids, including those already deleted.
  std::vector<std::string> unique;
  for (const auto& id : ids)
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);

  auto lock = lock_of(user_id);
  std::lock_guard guard(*lock);
  for (int attempt = 1;; ++attempt) {
    // Read before the records, so a change made by another writer after this point shows up as a
    // moved version instead of being overwritten.
    const std::int64_t version = storage_.version_of(user_id);
    const auto now = static_cast<double>(clock_.now_ms());
    struct Doomed {
      MergeView::Slot slot;
      std::vector<OwnedRecord> items;
      std::vector<MergeView::Slot> item_slots;
    };
    MergeView view;
    std::vector<Doomed> doomed;
    for (const auto& id : unique) {
      Doomed entry{view.add("conversations", id), storage_.live_records_of_conversation(user_id, id), {}};
      doomed.push_back(std::move(entry));
    }
    // Slots for the owned records must be added before load, since a slot has no key until then.
    for (auto& entry : doomed)
      for (const auto& item : entry.items) entry.item_slots.push_back(view.add(item.collection, item.id));
    view.load(storage_, user_id);
    for (std::size_t i = 0; i < unique.size(); ++i) {
      const auto& entry = doomed[i];
      const StoredRecord* stored = view.find(entry.slot);
      if (stored && stored->deleted) continue;
      // A marker is never older than what it replaces: at now 100, a conversation stored at 120 is
      // marked at 120, and its item at 130 at 130. An id with no stored row gets a marker too.
      const double at = std::max(now, stored ? stored->updated_at : 0.0);
      view.write(entry.slot, std::nullopt, at, true, deletion_marker(unique[i], at));
      for (std::size_t k = 0; k < entry.items.size(); ++k) {
        const double item_at = std::max(at, entry.items[k].updated_at);
        view.write(entry.item_slots[k], unique[i], item_at, true, deletion_marker(entry.items[k].id, item_at));
      }
    }
    if (view.rows().empty()) return unique.size();
    try {
      storage_.write_records(user_id, writer, version, view.rows());
      return unique.size();
    } catch (const VersionMoved&) {
      if (attempt == kMergeAttempts) throw;
      pause_before_retry(attempt);
    }
  }
}

}  // namespace kesto::sync
