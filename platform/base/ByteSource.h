#pragma once
// Where the import's bytes come from: the seam that the log file (FileSource.h, LogFile.h) and a
// decompressed stream (Decompress.h) stand behind; the tests' bytes in memory stand behind it too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace vemblow {

/// Work that a source's own thread (a decoder) does for the source's reader while it is as far
/// ahead of the reader as it may go, rather than wait, and once it has nothing more to hand
/// out: the reader's scanning of what it has read, say. The work runs on that thread, may read
/// the source (as the reader would, taking the reader's turn), and says whether it found
/// something to do. Thread-safe: its mutex is held while the work runs, so Set returns only
/// once a run of the work it replaces has ended. The work must not wait for the thread that
/// calls Set, and unless `mayWait` must not wait for the reader either (which may be waiting
/// for that thread's next block).
class TAheadWork {
 public:
  using TWork = std::function<bool(bool mayWait)>;
  /// Sets the work, or none (an empty function).
  void Set(TWork work) {
    const std::lock_guard lock(mutex_);
    work_ = std::move(work);
  }
  /// Runs the work where there is one; whether it did something. `mayWait` where the source's
  /// thread has nothing more to hand out, so that the reader never waits for it.
  bool Run(bool mayWait) {
    const std::lock_guard lock(mutex_);
    return work_ && work_(mayWait);
  }

 private:
  std::mutex mutex_;
  TWork work_;
};

/// A sequential source of bytes. Read failures throw EInOutError. The import calls Read on one
/// thread at a time, front to back, and never reads anything twice unless CanReadAt().
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  /// Reads up to `size` bytes (size > 0); returns 0 only at the end of the input.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  /// The input's size in bytes where known (a regular file), for progress; -1 otherwise. A
  /// source that decodes its input may give the size of what it decodes.
  virtual std::int64_t SizeHint() const { return -1; }
  /// How much of the input Read has consumed so far, in the unit of SizeHint(), for progress;
  /// -1 (the default) when that is the bytes Read handed out. Called on the thread that reads,
  /// right after a Read.
  virtual std::int64_t Consumed() const { return -1; }
  /// Whether ReadAt works, so that several threads may read the input at once.
  virtual bool CanReadAt() const { return false; }
  /// Reads up to `size` bytes (size > 0) from byte `offset` on, without moving the position
  /// Read uses; returns 0 only at the end of the input. Safe to call from several threads at
  /// once. Read failures throw EInOutError; a source without positional reads throws
  /// std::logic_error.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size);
  /// A new source that hands out the same bytes from the start, independently of this one,
  /// for a source without positional reads (a decompressed stream decodes them again); null
  /// where there is none. The new source may refer to this one and must not outlive it.
  virtual std::unique_ptr<TByteSource> ReadAgain() { return nullptr; }
  /// Where the source has a thread of its own that may get ahead of the reader (a decoder), the
  /// work that thread does meanwhile; null otherwise.
  virtual TAheadWork* AheadWork() { return nullptr; }
  /// Where the source holds its text in memory of its own (a decoder's blocks): the bytes Read
  /// would hand out next, where they lie, not yet taken; empty where there are none to hand out
  /// so (the text's end, a failure, or a source without such memory), and Read goes on as ever.
  virtual std::string_view Peek() { return {}; }
  /// Takes every byte that Peek gave, as Read would, and keeps them where they lie until they
  /// are given back (GiveBack with the token returned).
  virtual void* Lend() { return nullptr; }
  /// Gives back bytes lent, on any thread.
  virtual void GiveBack(void* /*lent*/) {}
};

/// Reads a positional source front to back by offset, with a position of its own, so that the
/// source's own position stays where it is. Must not outlive the source.
class TOffsetCursor final : public TByteSource {
 public:
  explicit TOffsetCursor(TByteSource& input) : input_(input) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = input_.ReadAt(at_, buffer, size);
    at_ += static_cast<std::int64_t>(got);
    return got;
  }

 private:
  TByteSource& input_;
  std::int64_t at_ = 0;
};

}  // namespace vemblow
