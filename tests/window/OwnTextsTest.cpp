// The window's own texts in the user's locale: the grids' title rows show, and copy, as written
// in every code page, while a log's bytes are decoded in the code page. CTest runs this suite in
// an ISO-8859-1 locale (code page 1252 under wine) and in a GBK one (code page 936).

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <fstream>
#include <memory>

#include "GridPoints.h"
#include "platform/base/CodePage.h"
#include "window/Unit1.h"

using namespace vemblow;

namespace {

/// A Googlebot line whose page is `page`.
std::string VisitOf(const std::string& page) {
  return "1.2.3.4 - - [01/Mar/2023:00:00:01 +0800] \"GET " + page +
         " HTTP/1.1\" 200 5 \"-\" \"Googlebot/2.1\"\n";
}

/// Bytes that read differently in each code page, and the UTF-8 bytes of the listing's first
/// title, which a log may hold too: a log's bytes, shown in the code page like every cell of it.
const std::string kLatinPage = "/caf\xe9-\xc4\xe3";
const std::string kUtf8Page = "/\xe6\x90\x9c\xe7\xb4\xa2\xe5\xbc\x95\xe6\x93\x8e";

QString Shown(TStringGridView& grid, int col, int row) {
  QCoreApplication::processEvents();  // the view follows its grid from the event loop
  return grid.model()->index(row, col).data().toString();
}

}  // namespace

class TOwnTextsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<TForm1> form_;
  std::string charset_;  // CharsetKey of the locale's charset

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // As the program starts: the locale's code page for the cells.
    std::setlocale(LC_ALL, "");
    const TCodePage page = TCodePage::User();
    charset_ = CharsetKey(page.Charset());
    if (charset_ != "ISO88591" && charset_ != "CP1252" && charset_ != "GBK" && charset_ != "CP936")
      QSKIP("runs in an ISO-8859-1 or GBK locale (code page 1252 or 936 on Windows)");
    SetAnsiCodePage(page);
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QString log = dir_.filePath(QStringLiteral("visits.log"));
    std::ofstream(log.toStdString(), std::ios::binary) << VisitOf(kLatinPage) << VisitOf(kUtf8Page);
    form_->ImportLogFile(log.toStdString());
    TStringGridView& summary = *form_->StringGrid2;
    QTest::mouseClick(summary.viewport(), Qt::LeftButton, {}, CellCenter(summary, 1, 2));
  }

  void cleanupTestCase() {
    form_.reset();
    SetAnsiCodePage(TCodePage());
  }

  void titlesShowAsWritten() {
    TStringGridView& summary = *form_->StringGrid2;
    TStringGridView& listing = *form_->StringGrid3;
    QCOMPARE((QStringList{Shown(summary, 0, 0), Shown(summary, 1, 0)}),
             (QStringList{QString::fromUtf8("搜索引擎"), QString::fromUtf8("次数")}));
    QStringList names;
    for (int row = 1; row <= 6; ++row) names << Shown(summary, 0, row);
    QCOMPARE(names, (QStringList{"Baiduspider", "Googlebot", "msnbot", "Yahoo! Slurp", "YoudaoBot",
                                 "Sogou"}));
    QCOMPARE(Shown(summary, 1, 2), QStringLiteral("2"));
    QStringList titles;
    for (int col = 0; col < 4; ++col) titles << Shown(listing, col, 0);
    QCOMPARE(titles, (QStringList{QString::fromUtf8("搜索引擎"), QString::fromUtf8("访问时间"),
                                  QString::fromUtf8("来自"), QString::fromUtf8("访问页面")}));
  }

  void logCellsKeepTheCodePage() {
    TStringGridView& listing = *form_->StringGrid3;
    const bool gbk = charset_ == "GBK" || charset_ == "CP936";
    // 0xE9 leads a GBK character that '-' cannot end; C4 E3 is 你 in GBK.
    QCOMPARE(Shown(listing, 3, 1), gbk ? QString::fromUtf8("/caf\uFFFD-你 HTTP/1.1")
                                       : QString::fromUtf8("/café-Äã HTTP/1.1"));
    // The same bytes as a title's, but a log's: decoded in the code page, not shown as UTF-8.
    const QString utf8Page = Shown(listing, 3, 2);
    QVERIFY2(!utf8Page.contains(QString::fromUtf8("搜索引擎")), qPrintable(utf8Page));
    QVERIFY2(utf8Page.startsWith(gbk ? QString::fromUtf8("/鎼") : QString::fromUtf8("/æ")),
             qPrintable(utf8Page));
  }

  void copiedAsShown() {
    TStringGridView& listing = *form_->StringGrid3;
    // The title row and the first visit's crawler and time, selected with the mouse.
    QTest::mouseClick(listing.viewport(), Qt::LeftButton, {}, CellCenter(listing, 0, 0));
    QTest::mouseClick(listing.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      CellCenter(listing, 1, 1));
    QTest::keyClick(&listing, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromUtf8("搜索引擎\t访问时间\nGooglebot\t01/Mar/2023:00:00:01 +0800"));
  }
};

QTEST_MAIN(TOwnTextsTest)
#include "OwnTextsTest.moc"
