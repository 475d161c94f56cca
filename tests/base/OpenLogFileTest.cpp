#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/InOutError.h"
#include "platform/base/LogFile.h"

namespace vemblow {
namespace {

namespace fs = std::filesystem;

class OpenLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    dir_ = fs::temp_directory_path() / ("vemblow-open-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    ASSERT_TRUE(fs::create_directory(dir_));
#else
    char pattern[] = "/tmp/vemblow-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
#endif
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  /// The name in the test's folder, its bytes as they stand (a path would convert them).
  std::string Path(const std::string& name) const {
    return dir_.string() + static_cast<char>(fs::path::preferred_separator) + name;
  }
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
  const std::string in(1, static_cast<char>(fs::path::preferred_separator));
  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  std::vector<Case> cases = {
      {"a regular file opens", Path("plain.log"), 0},
      {"missing file", Path("missing.log"), ioFileNotFound},
      {"empty name", "", ioFileNotFound},
      {"missing folder", Path("nowhere" + in + "missing.log"), ioInvalidFilename},
      {"through a file", Path("plain.log" + in + "x.log"), ioInvalidFilename},
      {"a name too long", Path(std::string(300, 'n')), ioInvalidFilename},
      {"a folder", dir_.string(), ioAccessDenied},
  };
#ifdef _WIN32
  cases.insert(cases.end(),
               {
                   {"a character no name may hold", Path("a<b>.log"), ioInvalidFilename},
                   {"a name that is not UTF-8", Path("\xff\xfe.log"), ioInvalidFilename},
                   {"a device", "NUL", ioAccessDenied},
               });
#else
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("sock");
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  cases.insert(cases.end(), {
                                {"a FIFO without writer is refused, not waited on", Path("fifo"),
                                 ioAccessDenied},
                                {"a socket", socketPath, ioAccessDenied},
                                {"an endless device", "/dev/zero", ioAccessDenied},
                            });
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenCode(c.path), c.code);
  }
#ifndef _WIN32
  close(sock);
#endif
}

#ifdef _WIN32

TEST_F(OpenLogFileTest, OpensANameOutsideTheAnsiCodePageByItsWidePath) {
  // Greek, Cyrillic and CJK letters: no single ANSI code page holds them all.
  const std::string name = "\xce\xbb\xd0\x96\xe6\x97\xa5.log";
  std::ofstream(dir_ / fs::u8path(name), std::ios::binary) << "hello\n";
  const std::u8string path = (dir_ / fs::u8path(name)).u8string();
  auto source = OpenLogFile(std::string(path.begin(), path.end()));
  EXPECT_EQ(source->SizeHint(), 6);
}

/// Runs the holder next to this test program on `path`: it keeps the file open for appending
/// until its input closes.
class THolder {
 public:
  explicit THolder(const std::string& path) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = fs::path(self).replace_filename(L"vemblow_hold_file.exe").wstring();
    command = L"\"" + command + L"\" \"" + fs::path(path).wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    CreatePipe(&childIn, &input_, &inherit, 0);
    CreatePipe(&output_, &childOut, &inherit, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_);
    CloseHandle(childIn);
    CloseHandle(childOut);
    // The holder writes one byte once the file is open.
    char ready = 0;
    DWORD got = 0;
    started_ = started_ && ReadFile(output_, &ready, 1, &got, nullptr) && got == 1;
  }
  ~THolder() {
    CloseHandle(input_);
    if (process_.hProcess) {
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(output_);
  }
  bool Holds() const { return started_; }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST_F(OpenLogFileTest, RefusesAFileAnotherProcessHoldsOpenForWriting) {
  Write("busy.log", "x Sogou\n");
  {
    const THolder holder(Path("busy.log"));
    ASSERT_TRUE(holder.Holds());
    try {
      OpenLogFile(Path("busy.log"));
      FAIL() << "expected an input/output error";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.ErrorCode(), ioSharingViolation);
      EXPECT_EQ(ErrorReportText(error.what()), "I/O error 32.");
    }
  }
  EXPECT_EQ(OpenCode(Path("busy.log")), 0);  // once the writer has gone
}

#else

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

#endif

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
      {152, "The file changed while it was read", "The file changed while it was read."},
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
