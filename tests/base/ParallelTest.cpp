// The pool's threads and a CPU kept for a thread outside it.

#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vemblow {
namespace {

#if defined(__linux__)
cpu_set_t ThisThreadsCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  return set;
}

/// The CPU sets of the pool's threads (not the caller's) that ran parts of one run.
std::vector<cpu_set_t> PoolThreadsCpus() {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<cpu_set_t> seen;
  RunInParts(static_cast<std::size_t>(4 * RunnableCpus()), [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let every thread take a part
    if (std::this_thread::get_id() == caller) return;
    const cpu_set_t cpus = ThisThreadsCpus();
    const std::lock_guard lock(mutex);
    seen.push_back(cpus);
  });
  return seen;
}

TEST(KeptCpuTest, TheBoundThreadRunsAloneThereUntilTheCpuIsGivenBack) {
  const int cpus = RunnableCpus();
  if (cpus < 2) GTEST_SKIP() << "one CPU: none can be kept";
  int kept = -1;
  {
    const TKeptCpu keeper;
    std::thread bound([&] {
      keeper.Bind();
      const cpu_set_t set = ThisThreadsCpus();
      ASSERT_EQ(CPU_COUNT(&set), 1);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) kept = cpu;
    });
    bound.join();
    ASSERT_GE(kept, 0);
    const std::vector<cpu_set_t> whileKept = PoolThreadsCpus();
    ASSERT_FALSE(whileKept.empty());
    for (const cpu_set_t& set : whileKept) {
      EXPECT_FALSE(CPU_ISSET(kept, &set));
      EXPECT_EQ(CPU_COUNT(&set), cpus - 1);
    }
  }
  for (const cpu_set_t& set : PoolThreadsCpus()) {
    EXPECT_TRUE(CPU_ISSET(kept, &set));
    EXPECT_EQ(CPU_COUNT(&set), cpus);
  }
}
#endif

}  // namespace
}  // namespace vemblow
