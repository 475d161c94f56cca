#include "Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>

#include <bit>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vemblow {

std::size_t RowParts(std::size_t rows, std::size_t rowsPerPart) {
  return std::clamp<std::size_t>(
      rows / rowsPerPart, 1,
      std::min(kMostRowParts, static_cast<std::size_t>(std::max(RunnableCpus(), 1))));
}

namespace {

/// The CPUs a thread may run on (on Windows, those of the process's processor group that the
/// process may run on).
#if defined(__linux__)
struct TCpuSet {
  cpu_set_t cpus;
};

bool ThreadCpus(TCpuSet& set) {
  CPU_ZERO(&set.cpus);
  return sched_getaffinity(0, sizeof(set.cpus), &set.cpus) == 0;
}

bool BindThread(const TCpuSet& set) {
  return sched_setaffinity(0, sizeof(set.cpus), &set.cpus) == 0;
}

int CpuCount(const TCpuSet& set) {
  return CPU_COUNT(&set.cpus);
}

/// The highest CPU in `set`; the low ones take more of the system's interrupts.
int LastCpu(const TCpuSet& set) {
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
    if (CPU_ISSET(cpu, &set.cpus)) return cpu;
  return -1;
}

TCpuSet OnlyCpu(int cpu) {
  TCpuSet set;
  CPU_ZERO(&set.cpus);
  CPU_SET(cpu, &set.cpus);
  return set;
}

TCpuSet WithoutCpu(TCpuSet set, int cpu) {
  CPU_CLR(cpu, &set.cpus);
  return set;
}
#elif defined(_WIN32)
struct TCpuSet {
  DWORD_PTR cpus = 0;  // of the process's processor group
};

bool ThreadCpus(TCpuSet& set) {
  DWORD_PTR system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &set.cpus, &system) && set.cpus != 0;
}

bool BindThread(const TCpuSet& set) {
  return SetThreadAffinityMask(GetCurrentThread(), set.cpus) != 0;
}

int CpuCount(const TCpuSet& set) {
  return std::popcount(static_cast<unsigned long long>(set.cpus));
}

int LastCpu(const TCpuSet& set) {
  return set.cpus == 0
             ? -1
             : static_cast<int>(std::bit_width(static_cast<unsigned long long>(set.cpus))) - 1;
}

TCpuSet OnlyCpu(int cpu) {
  return {DWORD_PTR{1} << cpu};
}

TCpuSet WithoutCpu(TCpuSet set, int cpu) {
  set.cpus &= ~(DWORD_PTR{1} << cpu);
  return set;
}
#else
struct TCpuSet {};
bool ThreadCpus(TCpuSet&) {
  return false;
}
bool BindThread(const TCpuSet&) {
  return false;
}
int CpuCount(const TCpuSet&) {
  return 0;
}
int LastCpu(const TCpuSet&) {
  return -1;
}
TCpuSet OnlyCpu(int) {
  return {};
}
TCpuSet WithoutCpu(TCpuSet set, int) {
  return set;
}
#endif

}  // namespace

int RunnableCpus() {
  TCpuSet set;
  if (ThreadCpus(set)) return std::max(CpuCount(set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

namespace {

/// One RunInParts call. It lives on its caller's stack: the caller returns only once `done`
/// equals `parts`, and a helper touches the run no more after counting its part done.
struct TPoolRun {
  TPoolRun(std::size_t count, detail::TPartCall partCall, const void* partWork, TPartKind partKind)
      : parts(count), call(partCall), work(partWork), kind(partKind) {}
  std::size_t parts;
  detail::TPartCall call;
  const void* work;
  TPartKind kind;
  std::size_t next = 1;  // the next part to hand out; part 0 is the caller's
  std::size_t done = 0;
  std::size_t failedPart = 0;
  std::exception_ptr failure;  // of part failedPart, the lowest that threw
  std::condition_variable allDone;
};

class TWorkPool {
 public:
  static TWorkPool& Shared() {
    // Never destroyed: its threads wait for work until the process ends.
    static TWorkPool& pool = *new TWorkPool();
    return pool;
  }

  void Run(TPoolRun& run) {
    {
      std::unique_lock lock(mutex_);
      StartThreads();
      if (run.parts > 1 && !threads_.empty()) {
        runs_.push_back(&run);
        workCv_.notify_all();
      }
    }
    RunPart(run, 0);
    {
      std::unique_lock lock(mutex_);
      for (std::size_t part; (part = Claim(run)) < run.parts;) {
        lock.unlock();
        RunPart(run, part);
        lock.lock();
      }
      run.allDone.wait(lock, [&] { return run.done == run.parts; });
    }
    if (run.failure) std::rethrow_exception(run.failure);
  }

  /// Keeps a CPU for one thread outside the pool: the highest one not yet kept, while at most
  /// half of the CPUs (rounded up) are kept, so that the pool keeps the others; beyond that the
  /// kept CPU with the fewest keepers is shared. Returns it, or -1 where none can be kept.
  int KeepCpu() {
    const std::lock_guard lock(mutex_);
    const int cpus = knowsCpus_ ? CpuCount(allCpus_) : 0;
    if (cpus < 2) return -1;
    if (static_cast<int>(kept_.size()) < cpus - cpus / 2) {
      const int cpu = LastCpu(PoolCpus());
      kept_.push_back({cpu, 1});
      ++cpusChanged_;
      return cpu;
    }
    const auto fewest =
        std::min_element(kept_.begin(), kept_.end(),
                         [](const auto& a, const auto& b) { return a.keepers < b.keepers; });
    ++fewest->keepers;
    return fewest->cpu;
  }

  void GiveBackCpu(int cpu) {
    if (cpu < 0) return;
    const std::lock_guard lock(mutex_);
    const auto it = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const TKept& kept) { return kept.cpu == cpu; });
    if (it == kept_.end() || --it->keepers > 0) return;
    kept_.erase(it);
    ++cpusChanged_;
  }

  bool Help() {
    std::unique_lock lock(mutex_);
    const auto it = std::find_if(runs_.begin(), runs_.end(), [](const TPoolRun* run) {
      return run->kind == TPartKind::kIndependent;
    });
    if (it == runs_.end()) return false;
    TPoolRun& run = **it;
    const std::size_t part = Claim(run);
    lock.unlock();
    RunPart(run, part);
    return true;
  }

 private:
  /// Starts the threads the first time, one per CPU: a caller that hands out work (the import's
  /// placing thread) mostly waits for them. Where a thread cannot be started, the pool makes do
  /// with those it has. Mutex held.
  void StartThreads() {
    if (started_) return;
    started_ = true;
#ifdef __GLIBC__
    // Each thread's heap grows in steps of kHeapStep rather than a page or so at a time: a
    // change of the process's mappings holds up the page faults of every thread, and an import
    // on all CPUs would otherwise make hundreds of them. The step is address room only until it
    // is used.
    constexpr int kHeapStep = 32 << 20;
    mallopt(M_TOP_PAD, kHeapStep);
#endif
    const int helpers = RunnableCpus();
    for (int i = 0; i < helpers; ++i) try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break;
      }
  }

  /// The next part of `run` for the calling thread, run.parts when none is left; takes the run
  /// off the queue with its last part. Mutex held.
  std::size_t Claim(TPoolRun& run) {
    if (run.next >= run.parts) return run.parts;
    const std::size_t part = run.next++;
    if (run.next == run.parts) std::erase(runs_, &run);
    return part;
  }

  void RunPart(TPoolRun& run, std::size_t part) {
    std::exception_ptr failure;
    try {
      run.call(run.work, part);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    if (failure && (!run.failure || part < run.failedPart)) {
      run.failure = failure;
      run.failedPart = part;
    }
    // Told with the mutex held: the caller may return, and end the run, as soon as it sees
    // the count.
    if (++run.done == run.parts) run.allDone.notify_all();
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    std::uint64_t cpusSeen = 0;  // the change of the CPUs to use that this thread follows
    for (;;) {
      workCv_.wait(lock, [&] { return !runs_.empty(); });
      TPoolRun& run = *runs_.front();
      const std::size_t part = Claim(run);
      std::optional<TCpuSet> move;  // the CPUs to move to, when they changed
      if (knowsCpus_ && cpusSeen != cpusChanged_) move = PoolCpus();
      cpusSeen = cpusChanged_;
      lock.unlock();
      if (move) BindThread(*move);
      RunPart(run, part);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable workCv_;  // a run has parts to hand out
  std::deque<TPoolRun*> runs_;      // runs with parts not yet handed out, oldest first
  std::vector<std::thread> threads_;
  bool started_ = false;
  /// The CPUs the pool's threads may use: those of the process but the kept ones. Mutex held.
  TCpuSet PoolCpus() const {
    TCpuSet cpus = allCpus_;
    for (const TKept& kept : kept_) cpus = WithoutCpu(cpus, kept.cpu);
    return cpus;
  }

  // The CPUs the pool's threads may use: those of the process but the kept ones.
  TCpuSet allCpus_;  // the first caller's when the pool was made
  bool knowsCpus_ = ThreadCpus(allCpus_);
  struct TKept {
    int cpu;
    int keepers;  // the TKeptCpu objects alive that hold it, at least 1
  };
  std::vector<TKept> kept_;        // CPUs kept for threads outside the pool, each once
  std::uint64_t cpusChanged_ = 0;  // counts changes of kept_
};

}  // namespace

void detail::RunOnPool(std::size_t parts, TPartCall call, const void* work, TPartKind kind) {
  if (parts == 0) return;
  TPoolRun run(parts, call, work, kind);
  TWorkPool::Shared().Run(run);
}

TKeptCpu::TKeptCpu() : cpu_(TWorkPool::Shared().KeepCpu()) {}

TKeptCpu::~TKeptCpu() {
  TWorkPool::Shared().GiveBackCpu(cpu_);
}

void TKeptCpu::Bind() const {
  if (cpu_ >= 0) BindThread(OnlyCpu(cpu_));
}

bool HelpWithWork() {
  return TWorkPool::Shared().Help();
}

}  // namespace vemblow
