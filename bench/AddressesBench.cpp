// vemblow-addresses-bench: the Addresses page's check of every address of a crawler's visits
// through the system's resolver, started by a click, timed, with the longest pause of the
// window's event loop while it ran (a timer asks to run every 5 ms):
//   vemblow-addresses-bench LOG [NAME]
// NAME is the crawler (Googlebot by default). For the figures only: run it against a DNS server
// of its own (bench/verify-load), never against the network's.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "analysis/crawlers/AddressChecker.h"
#include "platform/base/CodePage.h"
#include "platform/base/InOutError.h"
#include "window/AddressesTab.h"

int main(int argc, char** argv) {
  using namespace vemblow;
  QApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fputs("usage: vemblow-addresses-bench LOG [NAME]\n", stderr);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  SetAnsiCodePage(TCodePage::User());
  FillCrawlerNames();
  TLogAnalysis analysis;
  TStringGrid visits(4, 1, 0, 0);
  try {
    analysis.LoadLogFile(argv[1], visits);
  } catch (const EInOutError& error) {
    std::fprintf(stderr, "%s\n", ErrorReportText(error.what()).c_str());
    return 1;
  }
  const TText name = TText::Copy(argc == 3 ? argv[2] : "Googlebot");
  TAddressesTab tab(nullptr, name, visits, std::make_shared<TLookups>(SystemResolver()));
  tab.resize(760, 520);
  tab.show();
  if (!QTest::qWaitForWindowExposed(&tab)) return 1;

  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  int ticks = 0;
  QTimer tick;
  tick.setInterval(5);
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    ++ticks;
  });
  clock.start();
  tick.start();
  // The same loop idle for half a second first, for comparison.
  QTest::qWait(500);
  const qint64 idleLongest = longest;
  const int idleTicks = ticks;
  longest = 0;
  ticks = 0;
  clock.restart();
  last = 0;
  QTest::mouseClick(tab.Button1, Qt::LeftButton);
  const bool done = QTest::qWaitFor([&] { return !tab.Checking(); }, 120000);
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  tick.stop();
  std::printf(
      "%s: %d addresses checked in %.1f ms%s; longest pause of the event loop %.1f ms "
      "(%d ticks of 5 ms; idle for 500 ms before: longest %.1f ms, %d ticks)\n%s\n",
      name.ToString().c_str(), tab.Model()->rowCount(), ms, done ? "" : " (not done)",
      static_cast<double>(longest) / 1e6, ticks, static_cast<double>(idleLongest) / 1e6, idleTicks,
      tab.Label1->text().toUtf8().constData());
  return done ? 0 : 1;
}
