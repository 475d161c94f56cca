#pragma once
// Logs on the real file system, for the tests that read files.

#include <string>

namespace vemblow::support {

/// A file in the temporary folder holding `bytes`, removed when the object goes.
class TTempLog {
 public:
  explicit TTempLog(const std::string& bytes);
  ~TTempLog();
  TTempLog(const TTempLog&) = delete;
  TTempLog& operator=(const TTempLog&) = delete;
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

/// The descriptors (on Windows the handles) this process holds open, to check that an import
/// closed its file.
int OpenDescriptors();

}  // namespace vemblow::support
