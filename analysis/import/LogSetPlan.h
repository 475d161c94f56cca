#pragma once
// How a set of logs is read: which files go side by side, on how many threads each, and which
// compressed files are decoded where they are scanned. One pure function, so that the plan is
// decided once, tested as a table and printed by vemblow-bench --time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemblow {

/// What the plan knows of a file of the set, in the order they are read.
struct TLogSetPlanFile {
  std::int64_t size = 0;  ///< its size on disk; compressed bytes for a compressed file
  bool compressed = false;
};

class TByteSource;

/// What the plan knows of an opened file: its size hint, and whether its first bytes are those
/// of a gzip or zstd stream (a failed read says no, and the file's own read reports it).
TLogSetPlanFile LogSetPlanFile(TByteSource& file);

/// How a set is read.
struct TLogSetPlan {
  /// Files read at once: 1 reads them one after another, each straight behind the rows of
  /// those in front; more read each but the first into a table of its own.
  std::size_t sideBySide = 1;
  /// Whether each compressed file is decoded on the thread that scans it, block by block,
  /// instead of by a decoding thread of its own.
  bool decodeWhereScanned = false;
  /// The CPUs kept for decoding threads before any file is read.
  std::size_t decoderCpus = 0;
  /// Per file: the threads that scan it, the calling thread counted.
  std::vector<int> threads;
};

/// The plan for `files` on `cpus` CPUs (at least 1). Plain files are read one at a time on
/// every thread, by offset. A compressed file waits on its decoder, which has a CPU of its own:
/// about as many CPUs decode as scan, so half of them (rounded up) decode side by side, and
/// each compressed file's scanning threads are its share of the rest. With a compressed file
/// for every CPU, or more, and none larger than a CPU's share of their bytes, each CPU takes one
/// file at a time instead and both decodes and scans it: no thread then waits on another, and
/// each block is scanned while the cache still holds it. A larger file could be left to one CPU
/// at the end, with the others idle.
TLogSetPlan PlanLogSet(std::span<const TLogSetPlanFile> files, int cpus);

/// The plan in one line, for people: "side by side N, decode where scanned yes|no, decoder
/// CPUs N, threads a b c ...".
std::string DescribeLogSetPlan(const TLogSetPlan& plan);

}  // namespace vemblow
