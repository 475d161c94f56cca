#include "TempLog.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vemblow::support {

namespace {

/// The system's folder for temporary files, with a separator at the end.
std::string TempFolder() {
  return (std::filesystem::temp_directory_path() / "").string();
}

}  // namespace

TTempLog::TTempLog(const std::string& bytes) {
#ifdef _WIN32
  static std::atomic<int> made{0};
  path_ = TempFolder() + "vemblow-robust-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(made++) + ".log";
#else
  std::string pattern = TempFolder() + "vemblow-robust-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  path_ = pattern;
#endif
  std::ofstream(path_, std::ios::binary) << bytes;  // closed here, before anything imports it
}

TTempLog::~TTempLog() {
  std::remove(path_.c_str());
}

int OpenDescriptors() {
#ifdef _WIN32
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
#else
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
#endif
}

}  // namespace vemblow::support
