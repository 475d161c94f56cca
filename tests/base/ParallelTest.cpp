// The pool's threads and a CPU kept for a thread outside it.

#include "platform/base/Parallel.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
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

/// The CPU a thread bound by `keeper` runs on, or -1 when it is not bound to one alone.
int BoundCpu(const TKeptCpu& keeper) {
  int kept = -1;
  std::thread bound([&] {
    keeper.Bind();
    const cpu_set_t set = ThisThreadsCpus();
    if (CPU_COUNT(&set) != 1) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) kept = cpu;
  });
  bound.join();
  return kept;
}

TEST(KeptCpuTest, SeveralKeepersKeepACpuEachUpToHalfThenShare) {
  const int cpus = RunnableCpus();
  if (cpus < 4) GTEST_SKIP() << "fewer than four CPUs";
  const int most = cpus - cpus / 2;
  std::vector<std::unique_ptr<TKeptCpu>> keepers;
  std::set<int> kept;
  for (int i = 0; i < most; ++i) {
    keepers.push_back(std::make_unique<TKeptCpu>());
    kept.insert(BoundCpu(*keepers.back()));
  }
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(most));
  EXPECT_FALSE(kept.contains(-1));
  for (const cpu_set_t& set : PoolThreadsCpus()) {
    EXPECT_EQ(CPU_COUNT(&set), cpus - most);
    for (int cpu : kept) EXPECT_FALSE(CPU_ISSET(cpu, &set));
  }
  // One more shares a kept CPU and leaves the pool its CPUs.
  keepers.push_back(std::make_unique<TKeptCpu>());
  EXPECT_TRUE(kept.contains(BoundCpu(*keepers.back())));
  for (const cpu_set_t& set : PoolThreadsCpus()) EXPECT_EQ(CPU_COUNT(&set), cpus - most);
  keepers.clear();
  for (const cpu_set_t& set : PoolThreadsCpus()) EXPECT_EQ(CPU_COUNT(&set), cpus);
}
#endif

}  // namespace
}  // namespace vemblow
