// vemblow-spin: a load of pure arithmetic on N threads, for the benchmark's busy-machine figures.
//   vemblow-spin --threads N --work K    each thread does K units of work; prints the seconds
//   vemblow-spin --threads N --forever   spins until killed
// N threads that each do the same work take as long as one where the host gives N CPUs, and
// longer where it gives fewer: the CPUs given are N x (one thread's time) / (N threads' time).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<std::uint64_t> sink{0};

/// About a millisecond of arithmetic per unit on a current core; never optimised away.
void Spin(std::uint64_t units) {
  std::uint64_t x = 88172645463325252ull;
  for (std::uint64_t u = 0; units == 0 || u < units; ++u) {
    for (int i = 0; i < 400000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
    }
    sink.fetch_add(x & 1, std::memory_order_relaxed);
  }
}

int Usage() {
  std::fputs("usage: vemblow-spin --threads N (--work K | --forever)\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  long long work = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--forever") == 0)
      work = 0;
    else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
      threads = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc)
      work = std::atoll(argv[++i]);
    else
      return Usage();
  }
  if (threads < 1 || work < 0) return Usage();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(Spin, static_cast<std::uint64_t>(work));
  for (std::thread& thread : running) thread.join();
  std::printf("%.4f\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
