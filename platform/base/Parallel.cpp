#include "Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>

#include <bit>
#endif

namespace vemblow {

int RunnableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
#elif defined(_WIN32)
  // The CPUs of the process's processor group that it may run on.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<unsigned long long>(process));
#endif
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

namespace {

/// One RunInParts call. It lives on its caller's stack: the caller returns only once `done`
/// equals `parts`, and a helper touches the run no more after counting its part done.
struct TRun {
  TRun(std::size_t count, detail::TPartCall partCall, const void* partWork, TPartKind partKind)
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

  void Run(TRun& run) {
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

  bool Help() {
    std::unique_lock lock(mutex_);
    const auto it = std::find_if(runs_.begin(), runs_.end(), [](const TRun* run) {
      return run->kind == TPartKind::kIndependent;
    });
    if (it == runs_.end()) return false;
    TRun& run = **it;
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
    const int helpers = RunnableCpus();
    for (int i = 0; i < helpers; ++i) try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break;
      }
  }

  /// The next part of `run` for the calling thread, run.parts when none is left; takes the run
  /// off the queue with its last part. Mutex held.
  std::size_t Claim(TRun& run) {
    if (run.next >= run.parts) return run.parts;
    const std::size_t part = run.next++;
    if (run.next == run.parts) std::erase(runs_, &run);
    return part;
  }

  void RunPart(TRun& run, std::size_t part) {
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
    for (;;) {
      workCv_.wait(lock, [&] { return !runs_.empty(); });
      TRun& run = *runs_.front();
      const std::size_t part = Claim(run);
      lock.unlock();
      RunPart(run, part);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable workCv_;  // a run has parts to hand out
  std::deque<TRun*> runs_;          // runs with parts not yet handed out, oldest first
  std::vector<std::thread> threads_;
  bool started_ = false;
};

}  // namespace

void detail::RunOnPool(std::size_t parts, TPartCall call, const void* work, TPartKind kind) {
  if (parts == 0) return;
  TRun run(parts, call, work, kind);
  TWorkPool::Shared().Run(run);
}

bool HelpWithWork() {
  return TWorkPool::Shared().Help();
}

}  // namespace vemblow
