#pragma once
// Progress of a long import, shown at the foot of the window, with the button that stops it.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vemblow {

/// Thrown by the import's progress hook once the user has asked the import to stop. The import
/// ends as a failed read ends it (the rows read so far stay, every thread stopped); the command
/// that ran the import catches it. Not an error: nothing reports it as one.
struct EImportStopped {};

/// Shows how far a long import has got and lets the window repaint meanwhile. Nothing shows
/// during an import's first half second, so a short import looks as it always did; then a
/// progress bar at the window's foot, with a stop button beside it.
///
/// While an import runs, the window takes no command: clicks, keys and the wheel, in any of the
/// program's windows, wait until it ends and are then handled in their order. Three things are
/// taken at once: a click on the stop button and Escape in the window stop the import at the
/// next progress report, and so does closing the window (TForm1). Shortcuts run at once, so
/// their handlers do nothing that an import forbids.
class TImportMonitor final : public QObject {
 public:
  static constexpr int kDefaultDelayMs = 500;

  explicit TImportMonitor(QWidget& window);
  ~TImportMonitor() override;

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

  /// The import's progress hook: `done` bytes of `total` (-1 when unknown). Throws
  /// EImportStopped once Stop was called during the running import.
  void Report(std::int64_t done, std::int64_t total);
  /// Asks the running import to stop at its next progress report; nothing while none runs.
  void Stop() noexcept;
  bool Busy() const noexcept { return busy_; }
  /// Whether the running import, or the last one, was asked to stop.
  bool Stopped() const noexcept { return stopped_; }
  void SetDelay(int ms) noexcept { delayMs_ = ms; }
  QProgressBar* Bar() const noexcept { return bar_; }
  QPushButton* StopButton() const noexcept { return stop_; }

 protected:
  /// Holds back the input that the running import does not take (see the class).
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  void Begin();
  void End();
  void Place();
  /// Whether `event`, an input event for the window system's `receiver`, is one the running
  /// import takes: a press, move or release on the stop button.
  bool ForStopButton(QObject* receiver, QEvent* event) const;

  QWidget& window_;
  QProgressBar* bar_;
  QPushButton* stop_;
  QElapsedTimer clock_;
  int delayMs_ = kDefaultDelayMs;
  bool busy_ = false;
  bool stopped_ = false;
  // The input held back during the running import, in its order, for the windows it was for.
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

}  // namespace vemblow
