#pragma once
// Work cut into parts that run side by side.

#include <cstddef>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace vemblow {

/// The CPUs this process may run on (its affinity, not the machine's count), at least 1.
int RunnableCpus();

/// Items [first, last) of part `part` when `count` items are cut into `parts` parts in order,
/// whose sizes differ by one at most.
inline std::pair<std::size_t, std::size_t> PartRange(std::size_t count, std::size_t part,
                                                     std::size_t parts) {
  return {count * part / parts, count * (part + 1) / parts};
}

/// Runs work(part) for every part in [0, parts): part 0 on the calling thread, the others on
/// threads of their own where one can be started and on the calling thread where not. Returns
/// once every part has ended, every thread joined; then the first exception that a part threw,
/// if any, is rethrown.
template <class TWork>
void RunInParts(std::size_t parts, const TWork& work) {
  std::vector<std::exception_ptr> errors(parts);
  const auto guarded = [&](std::size_t part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::size_t next = 1;
  for (; next < parts; ++next) try {
      threads.emplace_back(guarded, next);
    } catch (...) {
      break;  // no thread to be had: the rest run here
    }
  guarded(0);
  for (std::size_t rest = next; rest < parts; ++rest) guarded(rest);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

}  // namespace vemblow
