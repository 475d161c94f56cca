#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/ByteSource.h"
#include "platform/base/InOutError.h"

namespace vemblow {
namespace {

namespace fs = std::filesystem;

class OpenLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vemblow-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  fs::path dir_;
};

int OpenCode(const std::string& path) {
  try {
    OpenLogFile(path);
  } catch (const EInOutError& error) {
    return error.ErrorCode();
  }
  return 0;
}

TEST_F(OpenLogFileTest, MapsTheSystemsRefusalsOntoTheRunTimeCodes) {
  Write("plain.log", "x\n");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"a regular file opens", Path("plain.log"), 0},
      {"missing file", Path("missing.log"), ioFileNotFound},
      {"missing folder", Path("nowhere/missing.log"), ioInvalidFilename},
      {"through a file", Path("plain.log/x.log"), ioInvalidFilename},
      {"a name too long", Path(std::string(300, 'n')), ioInvalidFilename},
      {"a folder", dir_.string(), ioAccessDenied},
      {"a FIFO without writer is refused, not waited on", Path("fifo"), ioAccessDenied},
      {"a socket", socketPath, ioAccessDenied},
      {"an endless device", "/dev/zero", ioAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenCode(c.path), c.code);
  }
  close(sock);
}

TEST_F(OpenLogFileTest, ReportsPermissionDeniedForAnUnprivilegedUser) {
  Write("secret.log", "x\n");
  fs::permissions(Path("secret.log"), fs::perms::owner_read | fs::perms::owner_write);
  if (geteuid() != 0) {
    fs::permissions(Path("secret.log"), fs::perms::none);
    EXPECT_EQ(OpenCode(Path("secret.log")), ioAccessDenied);
    return;
  }
  // Root reads everything: check as an unprivileged user in a child process.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(OpenCode(Path("secret.log")) == ioAccessDenied ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot switch to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(OpenLogFileTest, ReadsTheFileAndKnowsItsSize) {
  Write("a.log", "hello\n");
  auto source = OpenLogFile(Path("a.log"));
  EXPECT_EQ(source->SizeHint(), 6);
  char buffer[16];
  EXPECT_EQ(source->Read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(source->Read(buffer, sizeof buffer), 0u);
}

TEST(InOutErrorTest, MessagesAndTheReportsPeriod) {
  struct Case {
    int code;
    const char* message;
    const char* report;
  };
  const Case cases[] = {
      {2, "File not found", "File not found."},
      {3, "Invalid filename", "Invalid filename."},
      {4, "Too many open files", "Too many open files."},
      {5, "File access denied", "File access denied."},
      {100, "Read beyond end of file", "Read beyond end of file."},
      {101, "Disk full", "Disk full."},
      {106, "Invalid numeric input", "Invalid numeric input."},
      {32, "I/O error 32", "I/O error 32."},
      {1005, "I/O error 1005", "I/O error 1005."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EInOutError error(c.code);
    EXPECT_STREQ(error.what(), c.message);
    EXPECT_EQ(ErrorReportText(error.what()), c.report);
  }
  EXPECT_EQ(ErrorReportText("Done."), "Done.");
  EXPECT_EQ(ErrorReportText("(see log)"), "(see log)");  // ')' sorts below '.'
  EXPECT_EQ(ErrorReportText(""), "");
}

}  // namespace
}  // namespace vemblow
