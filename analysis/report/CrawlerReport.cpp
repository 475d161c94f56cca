#include "CrawlerReport.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "analysis/LogAnalysis.h"
#include "analysis/crawlers/Fields.h"
#include "platform/base/LargePages.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

/// Rows per part: about what starting a part costs.
constexpr std::size_t kPartRows = std::size_t{1} << 16;

TStatus StatusOf(const TVisitStatuses* statuses, std::int64_t row) {
  return statuses ? statuses->At(row) : kNoStatus;
}

/// A key and its hash, found in one pass over the bytes, eight at a time: with kUpToSpace the
/// key is the bytes up to their first space (PageKey), else all of them. A word without a space
/// is hashed whole; the word with the key's first space ends the key, hashed up to it. A key
/// hashes the same whichever way it was found.
struct THashedKey {
  std::string_view key;
  std::uint64_t hash;
};
static_assert(std::endian::native == std::endian::little, "words are read little-endian");
template <bool kUpToSpace>
THashedKey HashedBytes(std::string_view page) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  const auto mix = [&h](std::uint64_t word) {
    h = (h ^ word) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  };
  const auto finish = [&h](std::size_t at, std::uint64_t tail, const char* data) {
    h = (h ^ tail ^ at) * 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 29;
    h *= 0x9e3779b97f4a7c15ULL;
    return THashedKey{{data, at}, h ^ (h >> 32)};
  };
  const char* p = page.data();
  std::size_t at = 0;
  // Little-endian words: a space's byte, once xored with spaces, is a zero byte; the lowest
  // one found so is the first space (bytes above a zero byte may be flagged wrongly, never
  // below it).
  const auto firstSpace = [&](std::uint64_t word) -> std::size_t {
    const std::uint64_t x = word ^ (kOnes * ' ');
    const std::uint64_t zero = (x - kOnes) & ~x & kHighs;
    return zero ? static_cast<std::size_t>(std::countr_zero(zero)) / 8 : 8;
  };
  // The bytes of a word in front of byte `n`.
  const auto below = [](std::uint64_t word, std::size_t n) {
    return n ? word & (~std::uint64_t{0} >> (64 - 8 * n)) : 0;
  };
  for (; at + 8 <= page.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + at, 8);
    if constexpr (kUpToSpace)
      if (const std::size_t space = firstSpace(word); space < 8)
        return finish(at + space, below(word, space), p);
    mix(word);
  }
  std::uint64_t tail = 0;
  const std::size_t left = page.size() - at;
  if (left > 0) std::memcpy(&tail, p + at, left);  // an empty page's bytes may be no place at all
  // Zeros beyond the bytes are no space.
  const std::size_t space = kUpToSpace ? std::min(firstSpace(tail), left) : left;
  return finish(at + space, space < left ? below(tail, space) : tail, p);
}
THashedKey HashedPageKey(std::string_view page) {
  return HashedBytes<true>(page);
}
THashedKey HashedKey(std::string_view key) {
  return HashedBytes<false>(key);
}

/// A visit of the crawler on its way to its key.
struct TSeen {
  const char* key;
  std::uint32_t keySize;
  std::uint32_t hash;     // the hash's low bits
  std::uint32_t ordinal;  // among its part's visits, in file order
  TMethod method;         // as its cells tell it
};

/// A key of one partition.
struct TKey {
  const char* key;
  std::uint32_t keySize;
  std::uint32_t hash;
  std::uint32_t firstOrdinal;
  std::uint32_t lastOrdinal;
  std::uint32_t visits;
  TMethods methods;
};

/// Visits read this far ahead of the one worked on: their bytes are asked for in advance, so
/// that waiting for memory overlaps with the work.
constexpr std::size_t kAhead = 16;

/// A key's size as the report keeps it; a key of 4 GiB or more is refused.
std::uint32_t KeySize(std::string_view key) {
  if (key.size() > UINT32_MAX) throw std::length_error("a page of 4 GiB or more");
  return static_cast<std::uint32_t>(key.size());
}

/// Room for items that the threads fill, none until Map: mapped on its own, so that its pages
/// fault in on the threads that write them, read as zero until then, and go back in one piece.
template <class T>
class TScratch {
 public:
  TScratch() = default;
  ~TScratch() {
    if (items_) UnmapZeroed(items_, bytes_);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  /// Maps room for `count` items; once.
  void Map(std::size_t count) {
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(T);
    items_ = static_cast<T*>(MapZeroed(bytes));
    bytes_ = bytes;
  }
  T& operator[](std::size_t i) const noexcept { return items_[i]; }
  /// Gives back the pages of part `part` of `parts`, before it is unmapped.
  void ReleasePart(std::size_t part, std::size_t parts) const noexcept {
    const auto [first, last] = PartRange(bytes_, part, parts);
    ReleaseZeroedPages(reinterpret_cast<char*>(items_) + first, last - first);
  }

 private:
  std::size_t bytes_ = 0;
  T* items_ = nullptr;
};

/// A part's visits of one partition go in chunks of this many, which the part takes in turn
/// from its own room: so each partition's visits are in file order within a part without being
/// counted first or moved after.
constexpr std::size_t kChunk = 64;

/// Visits of one partition that lie side by side: part of one chunk, their ordinals counted
/// from `ordinalBase`.
struct TSeenRun {
  const TSeen* visits;
  std::size_t size;
  std::uint32_t ordinalBase;
};

/// The visits of runs in order, one at a time.
class TSeenRunCursor {
 public:
  explicit TSeenRunCursor(const std::vector<TSeenRun>& runs) : runs_(runs) {}
  bool Done() const noexcept { return run_ == runs_.size(); }
  const TSeen& Visit() const noexcept { return runs_[run_].visits[at_]; }
  std::uint32_t Ordinal() const noexcept {
    return runs_[run_].ordinalBase + runs_[run_].visits[at_].ordinal;
  }
  /// The next visit; none once done.
  void Next() noexcept {
    if (Done()) return;
    if (++at_ == runs_[run_].size) {
      ++run_;
      at_ = 0;
    }
  }
  void Skip(std::size_t count) noexcept {
    for (; count > 0; --count) Next();
  }

 private:
  const std::vector<TSeenRun>& runs_;
  std::size_t run_ = 0;
  std::size_t at_ = 0;
};

/// The room a partition's count works in: its keys, at most one per visit, and its table of
/// key index + 1 (0 for empty), a power of two of at least one and a half times the visits.
struct TCountRoom {
  TKey* keys;
  std::uint32_t* table;
  std::size_t tableMask;
};

/// What a partition's count notes per visit, by the visit's ordinal among the crawler's.
struct TVisitNotes {
  std::uint32_t* keyIds;    // the id of each visit's key
  std::uint32_t* firstKey;  // a key's id + 1 at its first visit, else 0
};

/// Keys with fewer visits than this are ordered by counting; those with more, few in any log,
/// by sorting.
constexpr std::uint32_t kCountedVisits = 255;
/// A key's class in the order: 0 for the most visited, then kCountedVisits - visits, so below
/// kCountedVisits.
std::uint8_t VisitClass(std::uint32_t visits) {
  return visits >= kCountedVisits ? 0 : static_cast<std::uint8_t>(kCountedVisits - visits);
}

}  // namespace

/// CrawlerPages in its steps, each run on the threads over parts of the table's rows (or over
/// the partitions of the keys), in the order the driver calls them. A step maps the scratch it
/// is the first to write; the scratch goes back at the end, or with the count when a step throws.
class TPageCount {
 public:
  TPageCount(const TStringGrid& visits, const TVisitStatuses* statuses, std::string_view crawler);

  /// Each visit in file order, its key hashed, put in a chunk of its partition, with its status.
  void GatherVisits();
  /// The visits' statuses in the report by ordinal, and the notes by ordinal faulted in.
  void LayOutVisits();
  /// Each partition's keys counted, in the order of their first visits; each visit's key noted.
  void CountPartitions();
  /// Each part's first rank in each class of keys, in the report's order; the report's arrays of
  /// keys faulted in.
  void RankClasses();
  /// Each key at its rank in the report.
  void PlaceKeys();
  void GiveBackScratch();
  TPageReport TakeReport() { return std::move(report_); }

 private:
  /// Keys are spread over partitions by their hash's top bits; each is counted on a thread.
  static constexpr unsigned kPartitionBits = TPageReport::kPartitionBits;
  static constexpr std::size_t kPartitions = TPageReport::kPartitions;
  /// A part's room beyond a place per row: a chunk for each partition's last, maybe part full.
  static constexpr std::size_t kPartRoom = kPartitions * kChunk;
  using TClassCounts = std::array<std::size_t, kCountedVisits + 1>;

  static std::size_t PageParts(std::size_t rows);
  static std::size_t CountKeys(const std::vector<TSeenRun>& runs, std::size_t partition,
                               TCountRoom room, TVisitNotes notes);
  void GatherPart(std::size_t part);
  std::vector<TSeenRun> RunsOf(std::size_t partition) const;

  std::pair<std::int64_t, std::int64_t> PartRows(std::size_t part) const noexcept {
    const auto [first, last] = PartRange(static_cast<std::size_t>(rows_), part, parts_);
    return std::pair(static_cast<std::int64_t>(first), static_cast<std::int64_t>(last));
  }
  TSeen* PartRoomAt(std::size_t part) const noexcept {
    return &seen_[static_cast<std::size_t>(PartRows(part).first) + part * kPartRoom];
  }
  const TKey& KeyOf(std::uint32_t id) const noexcept {
    return keyRoom_[partitionStart_[id >> TPageReport::kIdBits] + (id & TPageReport::kIdMask)];
  }
  void Place(std::uint32_t id, std::size_t rank) {
    const TKey& key = KeyOf(id);
    report_.idKeys_[report_.IdIndex(id)] = static_cast<std::uint32_t>(rank);
    report_.keys[rank] = {key.key, key.keySize};
    report_.visits[rank] = key.visits;
    report_.methods[rank] = key.methods;
    report_.lastStatuses[rank] = report_.visitStatuses[key.lastOrdinal];
    report_.lastVisits[rank] = key.lastOrdinal;
  }

  /// A visit's time cell as the report keeps it (TPageReport::visitTimes_).
  TPackedCell PackedTime(std::string_view time) {
    TPackedCell packed;
    return PackShortCell(time, packed) ? packed : PackedLongTime(time);
  }
  TPackedCell PackedLongTime(std::string_view time);

  const TStringGrid& visits_;
  const TVisitStatuses* statuses_;
  std::string_view crawler_;
  const TCodePage& codePage_;
  TPageReport report_;
  std::int64_t rows_;
  std::size_t parts_;
  // Gathered: each part's visits in chunks in its room, from its first row's place on, and their
  // statuses and time cells from its first row's place on.
  TScratch<TSeen> seen_;
  TScratch<TStatus> partStatuses_;
  TScratch<TPackedCell> partTimes_;
  std::mutex longTimesLock_;  // guards report_.longTimes_ while the parts gather
  std::vector<std::array<std::size_t, kPartitions>> perPartition_;  // each part's visits of each
  std::vector<std::vector<std::uint8_t>> chunkPartitions_;  // each part's chunks' partitions
  std::vector<std::size_t> base_;  // each part's visits; once gathered, the first of each
  std::size_t total_ = 0;          // the crawler's visits
  // By ordinal among the crawler's visits: a key's id + 1 at its first visit, else 0, and its
  // key's class + 1 at a first visit, else 0.
  TScratch<std::uint32_t> firstKey_;
  TScratch<std::uint8_t> firstClass_;
  // Counted: each partition's keys from partitionStart_[q] on, and its table.
  std::array<std::size_t, kPartitions + 1> partitionStart_{};
  TScratch<TKey> keyRoom_;
  TScratch<std::uint32_t> tables_;
  std::size_t keyCount_ = 0;
  // Ranked: by class + 1, each part's next rank of a key of that class; and the keys of class 0.
  std::vector<TClassCounts> classCounts_;
  std::size_t mostVisited_ = 0;
};

/// The parts that the pages' work over `rows` rows runs in: more than there are threads, so
/// that threads that are free take the parts of one the system holds back, as a busy machine
/// does, instead of all waiting for it at the end of each step.
std::size_t TPageCount::PageParts(std::size_t rows) {
  return std::clamp<std::size_t>(
      rows / kPartRows, 1,
      std::min<std::size_t>(4 * static_cast<std::size_t>(RunnableCpus()), kPartitions));
}

TPageCount::TPageCount(const TStringGrid& visits, const TVisitStatuses* statuses,
                       std::string_view crawler)
    : visits_(visits),
      statuses_(statuses),
      crawler_(crawler),
      codePage_(AnsiCodePage()),
      rows_(visits.RowCount()),
      parts_(PageParts(static_cast<std::size_t>(rows_))),
      perPartition_(parts_),
      chunkPartitions_(parts_),
      base_(parts_ + 1, 0),
      classCounts_(parts_) {
  report_.bytes = visits.KeepCells();
}

void TPageCount::GatherVisits() {
  // A part takes its chunks from its own room: one for each of its rows, of which only the
  // visits' is touched, and a chunk's more for each partition's last chunk, which may be part
  // full. Its statuses and time cells go from its first row's place on.
  seen_.Map(static_cast<std::size_t>(rows_) + parts_ * kPartRoom);
  partStatuses_.Map(static_cast<std::size_t>(rows_));
  partTimes_.Map(static_cast<std::size_t>(rows_));
  RunInParts(parts_, [this](std::size_t part) { GatherPart(part); });
  for (std::size_t part = 0; part < parts_; ++part) base_[part + 1] += base_[part];
  total_ = base_[parts_];
  if (total_ > UINT32_MAX) throw std::length_error("a crawler of 2^32 visits or more");
}

void TPageCount::GatherPart(std::size_t part) {
  const auto [first, last] = PartRows(part);
  std::array<std::size_t, kPartitions> counts{};
  std::array<TSeen*, kPartitions> next{};  // where each partition's next visit goes
  std::vector<std::uint8_t>& chunks = chunkPartitions_[part];
  TSeen* const room = PartRoomAt(part);
  TStatus* const statusOut = &partStatuses_[static_cast<std::size_t>(first)];
  TPackedCell* const timeOut = &partTimes_[static_cast<std::size_t>(first)];
  // A visit's page, address and time bytes are asked for when it is found and read kAhead
  // visits later.
  std::array<std::int64_t, kAhead> ahead;
  std::size_t found = 0;
  std::uint32_t taken = 0;  // the part's visits so far; their ordinals are the part's own
  const auto take = [&](std::int64_t row) {
    const std::string_view page = visits_.CellView(vcPage, row);
    const TVisitPage visit = VisitPage(visits_.CellView(vcAddress, row), page, codePage_);
    const auto [key, hash] = visit.isTarget ? HashedKey(visit.target) : HashedPageKey(page);
    const auto partition = static_cast<std::size_t>(hash >> (64 - kPartitionBits));
    TSeen*& at = next[partition];
    if (counts[partition] % kChunk == 0) {
      at = room + chunks.size() * kChunk;
      chunks.push_back(static_cast<std::uint8_t>(partition));
    }
    *at++ = {key.data(), KeySize(key), static_cast<std::uint32_t>(hash), taken,
             MethodOf(visit.knowsMethod, visit.method)};
    statusOut[taken] = StatusOf(statuses_, row);
    timeOut[taken] = PackedTime(visits_.CellView(vcTime, row));
    if (++taken == 0) throw std::length_error("a crawler of 2^32 visits or more");
    ++counts[partition];
  };
  visits_.VisitRowsWhere(vcCrawler, crawler_, first, last, [&](std::int64_t row) {
    visits_.PrefetchCell(vcPage, row);
    visits_.PrefetchCell(vcAddress, row);
    visits_.PrefetchCell(vcTime, row);
    if (found >= kAhead) take(ahead[found % kAhead]);
    ahead[found++ % kAhead] = row;
  });
  for (std::size_t i = found > kAhead ? found - kAhead : 0; i < found; ++i) take(ahead[i % kAhead]);
  perPartition_[part] = counts;
  base_[part + 1] = taken;
}

TPackedCell TPageCount::PackedLongTime(std::string_view time) {
  const std::lock_guard lock(longTimesLock_);
  report_.longTimes_.push_back(time);
  return PackLongCell(report_.longTimes_.size() - 1);
}

void TPageCount::LayOutVisits() {
  // The statuses and time cells, now at their visits' ordinals among the crawler's. The notes
  // written later at each visit's place, in no order, fault in here, each part's on its own
  // thread in order, as threads faulting in the same pages wait for each other.
  report_.visitStatuses.resize(total_);
  report_.visitTimes_.resize(total_);
  report_.visitKeyIds_.resize(total_);
  firstKey_.Map(total_);
  firstClass_.Map(total_);
  RunInParts(parts_, [this](std::size_t part) {
    const std::size_t count = base_[part + 1] - base_[part];
    if (count == 0) return;
    std::memcpy(&report_.visitStatuses[base_[part]],
                &partStatuses_[static_cast<std::size_t>(PartRows(part).first)],
                count * sizeof(TStatus));
    std::memcpy(&report_.visitTimes_[base_[part]],
                &partTimes_[static_cast<std::size_t>(PartRows(part).first)],
                count * sizeof(TPackedCell));
    std::memset(&report_.visitKeyIds_[base_[part]], 0, count * sizeof(std::uint32_t));
    std::memset(&firstKey_[base_[part]], 0, count * sizeof(std::uint32_t));
    std::memset(&firstClass_[base_[part]], 0, count);
  });
}

/// The runs of partition `partition`'s visits: part by part, each part's chunks in order.
std::vector<TSeenRun> TPageCount::RunsOf(std::size_t partition) const {
  std::vector<TSeenRun> runs;
  for (std::size_t part = 0; part < parts_; ++part) {
    std::size_t left = perPartition_[part][partition];
    const TSeen* const room = PartRoomAt(part);
    const std::vector<std::uint8_t>& chunks = chunkPartitions_[part];
    for (std::size_t c = 0; left > 0; ++c)
      if (chunks[c] == partition) {
        const std::size_t size = std::min(left, kChunk);
        runs.push_back({room + c * kChunk, size, static_cast<std::uint32_t>(base_[part])});
        left -= size;
      }
  }
  return runs;
}

/// Counts the keys of one partition's visits, in the order of their first visit, into `room`;
/// notes each visit's key id (partition `partition`, the key's place below). Returns the keys.
std::size_t TPageCount::CountKeys(const std::vector<TSeenRun>& runs, std::size_t partition,
                                  TCountRoom room, TVisitNotes notes) {
  const auto id = [partition](std::size_t i) {
    return static_cast<std::uint32_t>(partition << TPageReport::kIdBits | i);
  };
  std::size_t keys = 0;
  TSeenRunCursor visit(runs);
  TSeenRunCursor half(runs);   // kAhead / 2 visits ahead
  TSeenRunCursor ahead(runs);  // kAhead visits ahead
  half.Skip(kAhead / 2);
  ahead.Skip(kAhead);
  for (; !visit.Done(); visit.Next(), half.Next(), ahead.Next()) {
    // Ahead: a visit's bytes and its slot first, then the bytes of the key the slot holds.
    if (!ahead.Done()) {
      __builtin_prefetch(ahead.Visit().key);
      __builtin_prefetch(&room.table[ahead.Visit().hash & room.tableMask]);
    }
    if (!half.Done())
      if (const std::uint32_t held = room.table[half.Visit().hash & room.tableMask]; held != 0)
        __builtin_prefetch(room.keys[held - 1].key);
    const TSeen& seen = visit.Visit();
    const std::uint32_t ordinal = visit.Ordinal();
    for (std::size_t at = seen.hash & room.tableMask;; at = (at + 1) & room.tableMask) {
      const std::uint32_t held = room.table[at];
      if (held == 0) {
        if (keys + 1 >= TPageReport::kIdMask) throw std::length_error("too many keys");
        room.table[at] = static_cast<std::uint32_t>(keys + 1);
        room.keys[keys] = {seen.key,
                           seen.keySize,
                           seen.hash,
                           ordinal,
                           ordinal,
                           1,
                           static_cast<TMethods>(1u << seen.method)};
        notes.firstKey[ordinal] = id(keys) + 1;
        notes.keyIds[ordinal] = id(keys);
        ++keys;
        break;
      }
      TKey& key = room.keys[held - 1];
      if (key.hash == seen.hash && key.keySize == seen.keySize &&
          (seen.keySize == 0 || std::memcmp(key.key, seen.key, seen.keySize) == 0)) {
        ++key.visits;
        key.lastOrdinal = ordinal;
        key.methods |= static_cast<TMethods>(1u << seen.method);
        notes.keyIds[ordinal] = id(held - 1);
        break;
      }
    }
  }
  return keys;
}

void TPageCount::CountPartitions() {
  // The keys of each partition, counted on a thread of their own over its runs, part by part,
  // each noted at its first visit, so that reading those notes in order gives the keys in the
  // order of their first visits; each visit notes its key's id.
  std::array<std::size_t, kPartitions + 1> tableStart{};
  for (std::size_t q = 0; q < kPartitions; ++q) {
    std::size_t count = 0;
    for (std::size_t part = 0; part < parts_; ++part) count += perPartition_[part][q];
    partitionStart_[q + 1] = partitionStart_[q] + count;
    tableStart[q + 1] = tableStart[q] + (count ? std::bit_ceil(count + count / 2 + 16) : 0);
  }
  keyRoom_.Map(total_);
  tables_.Map(tableStart[kPartitions]);
  std::array<std::size_t, kPartitions> keyCounts{};
  RunInParts(kPartitions, [&](std::size_t q) {
    if (partitionStart_[q + 1] == partitionStart_[q]) return;
    const std::vector<TSeenRun> runs = RunsOf(q);
    const TCountRoom room{&keyRoom_[partitionStart_[q]], &tables_[tableStart[q]],
                          tableStart[q + 1] - tableStart[q] - 1};
    // Written before it is read: a page first read maps the zero page, and writing it then
    // costs a second fault and a flush on every CPU the process runs on.
    std::memset(room.table, 0, (room.tableMask + 1) * sizeof(std::uint32_t));
    keyCounts[q] = CountKeys(runs, q, room, {report_.visitKeyIds_.data(), &firstKey_[0]});
    for (std::size_t i = 0; i < keyCounts[q]; ++i)
      firstClass_[room.keys[i].firstOrdinal] =
          static_cast<std::uint8_t>(VisitClass(room.keys[i].visits) + 1);
  });
  for (std::size_t q = 0; q < kPartitions; ++q)
    report_.idBase_[q + 1] = report_.idBase_[q] + static_cast<std::uint32_t>(keyCounts[q]);
  keyCount_ = report_.idBase_[kPartitions];
  report_.idKeys_.resize(keyCount_);
}

void TPageCount::RankClasses() {
  // Most visits first, ties in the order of the first visit: a stable count by visit class over
  // the keys in first-visit order, each part of that order counted and placed on its thread.
  report_.keys.resize(keyCount_);
  report_.visits.resize(keyCount_);
  report_.methods.resize(keyCount_);
  report_.lastStatuses.resize(keyCount_);
  report_.lastVisits.resize(keyCount_);
  RunInParts(parts_, [this](std::size_t part) {
    TClassCounts counts{};  // by class + 1, 0 for no first visit
    for (std::size_t v = base_[part]; v < base_[part + 1]; ++v) ++counts[firstClass_[v]];
    classCounts_[part] = counts;
    // The keys are placed in no order: the arrays' memory faults in here, a slice per part.
    const std::pair<std::size_t, std::size_t> slice = PartRange(keyCount_, part, parts_);
    const auto touch = [&](auto& items) {
      std::fill(items.begin() + static_cast<std::ptrdiff_t>(slice.first),
                items.begin() + static_cast<std::ptrdiff_t>(slice.second),
                typename std::decay_t<decltype(items)>::value_type{});
    };
    touch(report_.keys);
    touch(report_.visits);
    touch(report_.methods);
    touch(report_.lastStatuses);
    touch(report_.lastVisits);
    touch(report_.idKeys_);
  });
  std::size_t at = 0;
  for (std::size_t c = 1; c <= kCountedVisits; ++c) {
    for (std::size_t part = 0; part < parts_; ++part)
      at += std::exchange(classCounts_[part][c], at);
    if (c == 1) mostVisited_ = at;
  }
}

void TPageCount::PlaceKeys() {
  // Each key goes to its place as it is counted; the most visited, once they are sorted.
  std::vector<std::uint32_t> mostOrder(mostVisited_);
  RunInParts(parts_, [&](std::size_t part) {
    TClassCounts& at = classCounts_[part];
    for (std::size_t v = base_[part]; v < base_[part + 1]; ++v) {
      if (v + kAhead < base_[part + 1] && firstKey_[v + kAhead] != 0)
        __builtin_prefetch(&KeyOf(firstKey_[v + kAhead] - 1));
      if (firstClass_[v] == 0) continue;
      const std::uint32_t id = firstKey_[v] - 1;
      const std::size_t rank = at[firstClass_[v]]++;
      if (rank < mostVisited_)
        mostOrder[rank] = id;
      else
        Place(id, rank);
    }
  });
  // The most visited lead, by their visits, ties in their first visits' order.
  std::stable_sort(mostOrder.begin(), mostOrder.end(), [this](std::uint32_t a, std::uint32_t b) {
    return KeyOf(a).visits > KeyOf(b).visits;
  });
  for (std::size_t rank = 0; rank < mostVisited_; ++rank) Place(mostOrder[rank], rank);
}

void TPageCount::GiveBackScratch() {
  // The scratch's pages go back on the threads, part by part.
  RunInParts(parts_, [this](std::size_t part) {
    seen_.ReleasePart(part, parts_);
    partStatuses_.ReleasePart(part, parts_);
    partTimes_.ReleasePart(part, parts_);
    firstKey_.ReleasePart(part, parts_);
    firstClass_.ReleasePart(part, parts_);
    keyRoom_.ReleasePart(part, parts_);
    tables_.ReleasePart(part, parts_);
  });
}

TPageReport CrawlerPages(const TStringGrid& visits, const TVisitStatuses* statuses,
                         std::string_view crawler) {
  TPageCount count(visits, statuses, crawler);
  count.GatherVisits();
  count.LayOutVisits();
  count.CountPartitions();
  count.RankClasses();
  count.PlaceKeys();
  count.GiveBackScratch();
  return count.TakeReport();
}

TMethod MethodOf(bool known, std::string_view method) {
  if (!known) return mtUnknown;
  const auto* named = std::find(kMethodNames.begin(), kMethodNames.end(), method);
  return named == kMethodNames.end() ? mtOther : static_cast<TMethod>(named - kMethodNames.begin());
}

TStatusPages PagesWithStatus(const TPageReport& report, TStatusRange statuses) {
  // The pages in the order of their first such visit, then ranked by a stable sort.
  TStatusPages found;
  std::vector<std::uint32_t> place(report.Size(), 0);  // a key's place in `found` + 1, or 0
  for (std::size_t v = 0; v < report.visitStatuses.size(); ++v) {
    const TStatus status = report.visitStatuses[v];
    if (!statuses.Contains(status)) continue;
    std::uint32_t& at = place[report.KeyOfVisit(v)];
    if (at == 0) {
      found.keys.push_back(report.KeyOfVisit(v));
      found.visits.push_back(0);
      found.lastVisits.push_back(0);
      found.lastStatuses.push_back(kNoStatus);
      at = static_cast<std::uint32_t>(found.keys.size());
    }
    ++found.visits[at - 1];
    found.lastVisits[at - 1] = static_cast<std::uint32_t>(v);
    found.lastStatuses[at - 1] = status;
  }
  std::vector<std::uint32_t> order(found.Size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return found.visits[a] > found.visits[b];
  });
  TStatusPages pages;
  pages.statuses = statuses;
  for (const std::uint32_t i : order) {
    pages.keys.push_back(found.keys[i]);
    pages.visits.push_back(found.visits[i]);
    pages.lastVisits.push_back(found.lastVisits[i]);
    pages.lastStatuses.push_back(found.lastStatuses[i]);
  }
  return pages;
}

namespace {

/// The counts of the parts together.
TResponseReport Summed(const std::vector<TResponseReport>& parts) {
  TResponseReport report;
  for (const TResponseReport& part : parts)
    for (std::size_t s = 0; s < report.visits.size(); ++s) report.visits[s] += part.visits[s];
  for (const std::int64_t count : report.visits) report.total += count;
  return report;
}

}  // namespace

TResponseReport CrawlerResponses(const TStringGrid& visits, const TVisitStatuses* statuses,
                                 std::string_view crawler) {
  const auto rows = static_cast<std::size_t>(visits.RowCount());
  const std::size_t parts = RowParts(rows, kPartRows);
  std::vector<TResponseReport> found(parts);
  RunRowParts(rows, parts, [&](std::size_t part, std::size_t first, std::size_t last) {
    TResponseReport counts;  // in a local: a store through a reference would be reloaded per row
    visits.VisitRowsWhere(vcCrawler, crawler, static_cast<std::int64_t>(first),
                          static_cast<std::int64_t>(last),
                          [&](std::int64_t row) { ++counts.visits[StatusOf(statuses, row)]; });
    found[part] = counts;
  });
  return Summed(found);
}

TResponseReport ResponsesOf(const TPageReport& pages) {
  const std::size_t count = pages.visitStatuses.size();
  const std::size_t parts = RowParts(count, kPartRows);
  std::vector<TResponseReport> found(parts);
  RunRowParts(count, parts, [&](std::size_t part, std::size_t first, std::size_t last) {
    TResponseReport counts;
    for (std::size_t v = first; v < last; ++v) ++counts.visits[pages.visitStatuses[v]];
    found[part] = counts;
  });
  return Summed(found);
}

std::string_view StatusText(TStatus status) {
  static const std::array<std::array<char, 3>, kStatusHigh + 1> kTexts = [] {
    std::array<std::array<char, 3>, kStatusHigh + 1> texts{};
    for (std::size_t s = 0; s < texts.size(); ++s)
      texts[s] = {static_cast<char>('0' + s / 100), static_cast<char>('0' + s / 10 % 10),
                  static_cast<char>('0' + s % 10)};
    return texts;
  }();
  if (status < kStatusLow || status > kStatusHigh) return "-";
  return {kTexts[status].data(), 3};
}

}  // namespace vemblow
