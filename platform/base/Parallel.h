#pragma once
// Work cut into parts that run side by side on one pool of threads, started once for the
// process with one thread per CPU of its affinity: no piece of work starts threads of its own.

#include <atomic>
#include <cstddef>
#include <utility>

namespace vemblow {

/// Lowers `value` to `to` where `to` is below it, on any thread: for a bound that only falls,
/// such as the first of a run's items that failed.
template <class T>
void LowerTo(std::atomic<T>& value, T to) noexcept {
  T seen = value.load();
  while (to < seen && !value.compare_exchange_weak(seen, to)) {
  }
}

/// The CPUs this process may run on (its affinity, not the machine's count), at least 1.
int RunnableCpus();

/// Items [first, last) of part `part` when `count` items are cut into `parts` parts in order,
/// whose sizes differ by one at most.
inline std::pair<std::size_t, std::size_t> PartRange(std::size_t count, std::size_t part,
                                                     std::size_t parts) {
  return {count * part / parts, count * (part + 1) / parts};
}

/// The most parts that work over rows is cut into.
inline constexpr std::size_t kMostRowParts = 16;

/// The parts that work over `rows` rows runs in: one per `rowsPerPart` rows (about what
/// starting a part costs), at least one, at most one per CPU and kMostRowParts.
std::size_t RowParts(std::size_t rows, std::size_t rowsPerPart);

/// How the parts of one run relate to each other.
enum class TPartKind {
  /// Parts that never wait for one another: a thread waiting for something else may run one.
  kIndependent,
  /// Parts that wait for one another (part 0 hands work to the rest, say): only threads of
  /// the pool that are free take them, and the calling thread takes those left over once
  /// part 0 has ended.
  kCooperating,
};

namespace detail {
using TPartCall = void (*)(const void* work, std::size_t part);
void RunOnPool(std::size_t parts, TPartCall call, const void* work, TPartKind kind);
}  // namespace detail

/// Runs work(part) for every part in [0, parts): part 0 on the calling thread first, the others
/// on the pool's threads while they are free and on the calling thread otherwise, so that the
/// work gets done however few threads the process could start. Returns once every part has
/// ended; then the exception of the lowest part that threw, if any, is rethrown. May be called
/// from inside a part: the pool never has more threads than CPUs in the affinity mask at its
/// start, besides the threads that call it.
template <class TWork>
void RunInParts(std::size_t parts, const TWork& work, TPartKind kind = TPartKind::kIndependent) {
  detail::RunOnPool(
      parts, [](const void* w, std::size_t part) { (*static_cast<const TWork*>(w))(part); }, &work,
      kind);
}

/// Runs work(part, first, last) for rows [0, rows) cut into `parts` parts in order (RowParts),
/// side by side as RunInParts runs them.
template <class TWork>
void RunRowParts(std::size_t rows, std::size_t parts, const TWork& work) {
  RunInParts(parts, [&](std::size_t part) {
    const auto [first, last] = PartRange(rows, part, parts);
    work(part, first, last);
  });
}

/// A CPU kept, while this lives, for a thread outside the pool that the pool's work waits on (a
/// decoder that every scanning thread reads from): the pool's threads take their next parts on
/// the other CPUs, and Bind runs that thread on the kept CPU alone, so that none is scheduled
/// beside it or takes its caches. Made before the work is handed out, so that its parts start
/// away from the CPU. Several alive at once keep a CPU each (several decoders side by side),
/// up to half of the CPUs rounded up; more share those. Where the process may run on one CPU
/// only, or threads cannot be bound to CPUs, it changes nothing.
class TKeptCpu {
 public:
  TKeptCpu();
  ~TKeptCpu();
  TKeptCpu(const TKeptCpu&) = delete;
  TKeptCpu& operator=(const TKeptCpu&) = delete;

  /// Runs the calling thread on the kept CPU from now on: for a thread that ends before this
  /// object does.
  void Bind() const;

 private:
  int cpu_;  // the kept CPU, or -1
};

/// Runs one waiting part of an independent run, if there is one, on the calling thread; for a
/// thread that would otherwise sit waiting. Returns whether it ran one.
bool HelpWithWork();

}  // namespace vemblow
