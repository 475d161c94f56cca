#include "Parallel.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vemblow {

int RunnableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace vemblow
