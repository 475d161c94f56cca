#pragma once
// What the tests that limit a child process's address space share: whether AddressSanitizer is
// on (it does not run under such a limit), the limit itself, and ending the child with a reason.

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vemblow::support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

/// Ends the child process with a reason on its error output when `ok` is false.
inline void Require(bool ok, const char* reason) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", reason);
  std::_Exit(1);
}

#ifdef _WIN32
/// Limits the memory this process may commit to what it has committed now plus `headroom`
/// bytes, through a job object: Windows sets no limit on the address space itself.
inline void LimitAddressSpace(std::size_t headroom) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  Require(
      GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters),
      "cannot read the memory the process has committed");
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
  limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limit.ProcessMemoryLimit = counters.PrivateUsage + headroom;
  Require(
      job != nullptr &&
          SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit) &&
          AssignProcessToJobObject(job, GetCurrentProcess()),
      "cannot limit the process's memory through a job object");
}
#else
/// Limits this process's address space to what it maps now plus `headroom` bytes.
inline void LimitAddressSpace(std::size_t headroom) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  Require(pages > 0, "cannot read /proc/self/statm");
  const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit value = {limit, limit};
  Require(setrlimit(RLIMIT_AS, &value) == 0, "cannot lower RLIMIT_AS");
}
#endif

}  // namespace vemblow::support
