/*
 * Groups one crawler's visits by page key and ranks the keys, and counts its visits per status.
 * CrawlerPages works in phases: row parts collect the visits, a scatter regroups them by hash
 * partition in file order, CountKeys counts each partition on its own, a radix sort ranks the
 * keys, and the last passes fill the report by rank. The phases must run in this order, since each
 * uses the offsets or indices the one before it left. The threads need no locks, because within a
 * phase each writes only to elements of its own part or partition.
 */
#include "CrawlerReport.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Fields.h"
#include "LogAnalysis.h"
#include "platform/base/Parallel.h"

namespace vemblow {

namespace {

/// Parts of rows for one thread each: a part per 64 Ki rows, at most one per CPU.
std::size_t RowParts(std::int64_t rows) {
  // The division rounds down: 200,000 rows make 3 parts if there are CPUs for them. A small or
  // empty table still gets 1 part.
  constexpr std::int64_t kPartRows = std::int64_t{1} << 16;
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(rows / kPartRows, 1, std::min(RunnableCpus(), 64)));
}

// A cell that holds its own copy of the name fails the address test and is still matched by its
// bytes.
bool IsCrawler(std::string_view cell, std::string_view crawler) {
  // The import's crawler cells point at the names' own bytes: the address settles most rows.
  return (cell.data() == crawler.data() && cell.size() == crawler.size()) || cell == crawler;
}

TStatus StatusOf(const TVisitStatuses* statuses, std::int64_t row) {
  return statuses ? statuses->At(row) : kNoStatus;
}

// The result is used at both ends: the top bits choose a partition and the low 32 bits a table
// slot. Different keys may share a hash, so CountKeys compares the bytes as well.
std::uint64_t HashKey(std::string_view key) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
  const char* p = key.data();
  std::size_t n = key.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  // The zeroed word pads the 0 to 7 bytes left over. The length mixed in at the start tells apart
  // keys that differ only in trailing zero bytes.
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 29;
  h *= 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 32);
}

/// A visit of the crawler on its way to its key. `slot` is the hash's low bits until the key
/// is found, then the key's index in its partition.
struct TSeen {
  const char* key;
  std::size_t size;
  std::int64_t row;
  std::uint32_t slot;
  std::uint32_t ordinal;  // among the crawler's visits, in file order
  TStatus status;
  std::uint8_t partition;
};

/// A key of one partition.
struct TKey {
  const char* key;
  std::size_t size;
  std::uint32_t hash;
  std::uint32_t firstOrdinal;
  std::uint32_t lastOrdinal;
  std::int64_t visits;
  // A row of the table, not an ordinal: the time cell and status are looked up with it.
  std::int64_t lastRow;
};

/// Keys are spread over partitions by their hash's top bits; each is counted on a thread.
constexpr unsigned kPartitionBits = 6;
constexpr std::size_t kPartitions = std::size_t{1} << kPartitionBits;

/// The keys of one partition's visits, in the order of their first visit; sets each visit's
/// slot to its key's index.
std::vector<TKey> CountKeys(std::span<TSeen> seen) {
  std::vector<TKey> keys;
  keys.reserve(seen.size() / 2 + 1);
  // 100 visits give 216, rounded up to 256 slots, so that a mask can wrap the index. There are at
  // least twice as many slots as visits, so a free one always ends the probing.
  const std::size_t mask = std::bit_ceil(seen.size() * 2 + 16) - 1;
  std::vector<std::uint32_t> table(mask + 1, 0);  // key index + 1; 0 for empty
  for (TSeen& visit : seen) {
    std::size_t at = visit.slot & mask;
    for (;; at = (at + 1) & mask) {
      const std::uint32_t held = table[at];
      if (held == 0) {
        table[at] = static_cast<std::uint32_t>(keys.size() + 1);
        keys.push_back(
            {visit.key, visit.size, visit.slot, visit.ordinal, visit.ordinal, 1, visit.row});
        // The key took its copy of the hash just above, so the slot can now change its meaning.
        visit.slot = static_cast<std::uint32_t>(keys.size() - 1);
        break;
      }
      TKey& key = keys[held - 1];
      // Hash and size rule out most other keys cheaply, and only the bytes prove a match.
      // Otherwise the search goes on to the next slot.
      if (key.hash == visit.slot && key.size == visit.size &&
          std::memcmp(key.key, visit.key, visit.size) == 0) {
        ++key.visits;
        // The visits arrive in file order, so whichever matches last leaves the right ordinal and
        // row.
        key.lastOrdinal = visit.ordinal;
        key.lastRow = visit.row;
        visit.slot = held - 1;
        break;
      }
    }
  }
  return keys;
}

/// A key's place in the order, and the key (its index over all partitions).
struct TOrdered {
  std::uint64_t order;
  std::uint32_t key;
};

/// Sorts by `order`, least significant digits first.
void RadixSort(std::vector<TOrdered>& items, unsigned bits) {
  constexpr unsigned kDigit = 11;
  std::vector<TOrdered> other(items.size());
  std::vector<std::size_t> counts(std::size_t{1} << kDigit);
  for (unsigned shift = 0; shift < bits; shift += kDigit) {
    std::fill(counts.begin(), counts.end(), 0);
    const std::uint64_t mask = (std::uint64_t{1} << kDigit) - 1;
    for (const TOrdered& item : items) ++counts[(item.order >> shift) & mask];
    std::size_t sum = 0;
    // Turns the counts into start positions: 3, 0, 2 become 0, 3, 3.
    for (std::size_t& count : counts) sum += std::exchange(count, sum);
    // Going front to back keeps items with equal digits in their present order, which the passes
    // over higher digits rely on.
    for (const TOrdered& item : items) other[counts[(item.order >> shift) & mask]++] = item;
    items.swap(other);
  }
}

}  // namespace

TPageReport CrawlerPages(const TStringGrid& visits, const TVisitStatuses* statuses,
                         std::string_view crawler) {
  TPageReport report;
  report.bytes = visits.KeepCells();
  const std::int64_t rows = visits.RowCount();
  const std::size_t parts = RowParts(rows);

  // Each part notes its rows' visits in order and counts them per partition.
  struct TPart {
    std::unique_ptr<TSeen[]> seen;
    std::size_t count = 0;
    std::array<std::size_t, kPartitions> perPartition{};
  };
  std::vector<TPart> found(parts);
  RunInParts(parts, [&](std::size_t part) {
    const auto [first, last] = PartRange(static_cast<std::size_t>(rows), part, parts);
    TPart& out = found[part];
    // Room for the case that every row is the crawler's. The memory is uninitialised, so only the
    // first `count` entries may be read.
    out.seen = std::make_unique_for_overwrite<TSeen[]>(last - first);
    visits.VisitColumn(vcCrawler, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last),
                       [&](std::int64_t row, std::string_view cell) {
                         if (!IsCrawler(cell, crawler)) return;
                         const std::string_view key = PageKey(visits.CellView(vcPage, row));
                         const std::uint64_t hash = HashKey(key);
                         const auto partition =
                             static_cast<std::uint8_t>(hash >> (64 - kPartitionBits));
                         // Counts from 0 in each part until the scatter adds the part's base. The
                         // total is checked before any ordinal is used.
                         const auto ordinal = static_cast<std::uint32_t>(out.count);
                         out.seen[out.count++] = {key.data(), key.size(),
                                                  row,        static_cast<std::uint32_t>(hash),
                                                  ordinal,    StatusOf(statuses, row),
                                                  partition};
                         ++out.perPartition[partition];
                       });
  });

  // Where each part's visits go: by partition, then by part, so each partition's are in order.
  std::size_t total = 0;
  // Parts with 5, 0 and 7 visits get the bases 0, 5 and 5.
  std::vector<std::size_t> ordinalBase(parts);
  for (std::size_t part = 0; part < parts; ++part) {
    ordinalBase[part] = total;
    total += found[part].count;
  }
  // Ordinals and key indices have 32 bits. The limit also keeps the sort number below within 64
  // bits.
  if (total > UINT32_MAX) throw std::length_error("a crawler of 2^32 visits or more");
  std::array<std::size_t, kPartitions + 1> partitionStart{};
  std::vector<std::array<std::size_t, kPartitions>> writeAt(parts);
  {
    std::size_t at = 0;
    for (std::size_t q = 0; q < kPartitions; ++q) {
      partitionStart[q] = at;
      // If two parts hold 2 and 3 visits of the first partition and 1 and 4 of the second, they
      // write from 0 and 2, then from 5 and 6.
      for (std::size_t part = 0; part < parts; ++part) {
        writeAt[part][q] = at;
        at += found[part].perPartition[q];
      }
    }
    partitionStart[kPartitions] = at;
  }
  const auto all = std::make_unique_for_overwrite<TSeen[]>(total);
  report.visitStatuses.resize(total);
  RunInParts(parts, [&](std::size_t part) {
    TPart& from = found[part];
    std::array<std::size_t, kPartitions>& at = writeAt[part];
    for (std::size_t i = 0; i < from.count; ++i) {
      TSeen visit = from.seen[i];
      visit.ordinal += static_cast<std::uint32_t>(ordinalBase[part]);
      // Ordinals are unique over all parts, so no two threads write the same element.
      report.visitStatuses[visit.ordinal] = visit.status;
      all[at[visit.partition]++] = visit;
    }
    from.seen.reset();
  });

  // The keys of each partition, counted on a thread of their own.
  std::array<std::vector<TKey>, kPartitions> keys;
  RunInParts(kPartitions, [&](std::size_t q) {
    keys[q] = CountKeys({all.get() + partitionStart[q], partitionStart[q + 1] - partitionStart[q]});
  });
  std::array<std::size_t, kPartitions + 1> keyBase{};
  std::int64_t most = 0;
  for (std::size_t q = 0; q < kPartitions; ++q) {
    // A key's index over all partitions is its partition's base plus its place there.
    keyBase[q + 1] = keyBase[q] + keys[q].size();
    for (const TKey& key : keys[q]) most = std::max(most, key.visits);
  }
  const std::size_t keyCount = keyBase[kPartitions];

  // Most visits first, then the first visit's order: one number, sorted by its digits.
  const auto ordinalBits = static_cast<unsigned>(std::bit_width(total));
  const auto visitBits = static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(most)));
  std::vector<TOrdered> order(keyCount);
  RunInParts(kPartitions, [&](std::size_t q) {
    for (std::size_t i = 0; i < keys[q].size(); ++i) {
      const TKey& key = keys[q][i];
      const auto fewer = static_cast<std::uint64_t>(most - key.visits);
      order[keyBase[q] + i] = {(fewer << ordinalBits) | key.firstOrdinal,
                               static_cast<std::uint32_t>(keyBase[q] + i)};
    }
  });
  RadixSort(order, ordinalBits + visitBits);

  report.keys.resize(keyCount);
  report.visits.resize(keyCount);
  report.lastTimes.resize(keyCount);
  report.lastStatuses.resize(keyCount);
  report.lastVisits.resize(keyCount);
  std::vector<std::uint32_t> rankOf(keyCount);
  const std::size_t keyParts = std::clamp<std::size_t>(keyCount >> 15, 1, parts);
  // Finds the last base not above the index, which steps over empty partitions: with bases 0, 3,
  // 3, 5, index 3 belongs to partition 2, not to the empty partition 1.
  const auto keyOf = [&](std::uint32_t index) -> const TKey& {
    const std::size_t q =
        static_cast<std::size_t>(std::upper_bound(keyBase.begin(), keyBase.end(), index) -
                                 keyBase.begin()) -
        1;
    return keys[q][index - keyBase[q]];
  };
  RunInParts(keyParts, [&](std::size_t part) {
    const auto [first, last] = PartRange(keyCount, part, keyParts);
    for (std::size_t rank = first; rank < last; ++rank) {
      const TKey& key = keyOf(order[rank].key);
      // Kept for the last pass, which knows keys by index and must report them by rank.
      rankOf[order[rank].key] = static_cast<std::uint32_t>(rank);
      report.keys[rank] = {key.key, key.size};
      report.visits[rank] = key.visits;
      report.lastTimes[rank] = visits.CellView(vcTime, key.lastRow);
      report.lastStatuses[rank] = StatusOf(statuses, key.lastRow);
      report.lastVisits[rank] = key.lastOrdinal;
    }
  });
  report.visitKeys.resize(total);
  RunInParts(kPartitions, [&](std::size_t q) {
    // CountKeys has set the slots to key indices by now. Writing by ordinal brings the visits back
    // from partition order to file order.
    for (std::size_t i = partitionStart[q]; i < partitionStart[q + 1]; ++i)
      report.visitKeys[all[i].ordinal] = rankOf[keyBase[q] + all[i].slot];
  });
  return report;
}

// Marks the keys first and collects them afterwards, which gives each key once and in ascending
// order without sorting.
std::vector<std::uint32_t> KeysWithStatus(const TPageReport& report, TStatus status) {
  std::vector<std::uint8_t> got(report.Size(), 0);
  for (std::size_t v = 0; v < report.visitKeys.size(); ++v)
    if (report.visitStatuses[v] == status) got[report.visitKeys[v]] = 1;
  std::vector<std::uint32_t> keys;
  for (std::size_t k = 0; k < got.size(); ++k)
    if (got[k]) keys.push_back(static_cast<std::uint32_t>(k));
  return keys;
}

// Each part counts for itself and the parts are added up afterwards, so the threads share no
// counters. The status is itself the index into the counts.
TResponseReport CrawlerResponses(const TStringGrid& visits, const TVisitStatuses* statuses,
                                 std::string_view crawler) {
  const std::int64_t rows = visits.RowCount();
  const std::size_t parts = RowParts(rows);
  std::vector<TResponseReport> found(parts);
  RunInParts(parts, [&](std::size_t part) {
    const auto [first, last] = PartRange(static_cast<std::size_t>(rows), part, parts);
    TResponseReport counts;  // in a local: a store through a reference would be reloaded per row
    visits.VisitColumn(vcCrawler, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last),
                       [&](std::int64_t row, std::string_view cell) {
                         if (IsCrawler(cell, crawler)) ++counts.visits[StatusOf(statuses, row)];
                       });
    found[part] = counts;
  });
  TResponseReport report;
  for (const TResponseReport& part : found)
    for (std::size_t s = 0; s < report.visits.size(); ++s) report.visits[s] += part.visits[s];
  // The total includes the visits without a status.
  for (const std::int64_t count : report.visits) report.total += count;
  return report;
}

std::string_view StatusText(TStatus status) {
  // Built once, on the first call, and kept until the program ends, so the returned views stay
  // valid.
  static const std::array<std::array<char, 3>, kStatusHigh + 1> kTexts = [] {
    std::array<std::array<char, 3>, kStatusHigh + 1> texts{};
    for (std::size_t s = 0; s < texts.size(); ++s)
      texts[s] = {static_cast<char>('0' + s / 100), static_cast<char>('0' + s / 10 % 10),
                  static_cast<char>('0' + s % 10)};
    return texts;
  }();
  // This must come before the lookup, as it keeps the index inside the table.
  if (status < kStatusLow || status > kStatusHigh) return "-";
  // The three digits have no zero byte behind them, so the length has to be given.
  return {kTexts[status].data(), 3};
}

}  // namespace vemblow
