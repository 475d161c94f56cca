#pragma once
// Progress of a long import, shown at the foot of the window.

#include <QElapsedTimer>
#include <cstdint>

class QProgressBar;
class QWidget;

namespace vemblow {

/// Shows how far a long import has got and lets the window repaint meanwhile. Nothing shows
/// during an import's first half second, so a short import looks as it always did. Only paint
/// and other non-input events are handled while an import runs: clicks, keys and the like wait
/// in the queue until it ends, so no other command starts in between and events keep their order.
class TImportMonitor {
 public:
  static constexpr int kDefaultDelayMs = 500;

  explicit TImportMonitor(QWidget& window);

  /// Marks an import as running; the returned scope ends it on every way out.
  class TScope {
   public:
    explicit TScope(TImportMonitor& monitor) : monitor_(monitor) { monitor_.Begin(); }
    ~TScope() { monitor_.End(); }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TImportMonitor& monitor_;
  };

  /// The import's progress hook: `done` bytes of `total` (-1 when unknown).
  void Report(std::int64_t done, std::int64_t total);
  bool Busy() const noexcept { return busy_; }
  void SetDelay(int ms) noexcept { delayMs_ = ms; }
  QProgressBar* Bar() const noexcept { return bar_; }

 private:
  void Begin();
  void End();
  void Place();

  QWidget& window_;
  QProgressBar* bar_;
  QElapsedTimer clock_;
  int delayMs_ = kDefaultDelayMs;
  bool busy_ = false;
};

}  // namespace vemblow
