// What a grid cell shows on screen: decoding by the code page, undecodable and control bytes,
// and the cut of long cells.

#include <QtTest>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/qt/StringGridText.h"

using vemblow::TCellText;
using vemblow::TCodePage;

// Every display test sets the process-wide code page, passes raw bytes to TCellText::Display and
// compares the text that comes back. Qt Test runs display, cutsLongCellsAtACharacter and tip once
// for each row of the matching _data slot, and cleanup follows each run, so no test inherits a
// code page from the one before. The tip tests start from text that is already decoded, so the
// code page plays no part in them.
class TStringGridTextTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { vemblow::SetAnsiCodePage(TCodePage()); }

  void display_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("empty") << QByteArray("GBK") << QByteArray() << QString();
    // In GBK, c4 e3 is the first character and ba c3 the second; the ASCII bytes pass through
    // unchanged.
    QTest::newRow("gbk text") << QByteArray("GBK") << QByteArray("\xc4\xe3\xba\xc3 ok") << QString::fromUtf8("你好 ok");
    // The literal is split because a hex escape takes every hex digit that follows it, and 'b' is
    // one.
    QTest::newRow("gbk undefined byte") << QByteArray("GBK") << QByteArray("a\xff" "b") << QString::fromUtf8("a\uFFFDb");
    // 0x81 starts a two-byte character but a space cannot end one, so just the lead byte is
    // replaced and the space survives.
    QTest::newRow("gbk bad trail byte") << QByteArray("GBK") << QByteArray("\x81 x") << QString::fromUtf8("\uFFFD x");
    QTest::newRow("gbk lead byte at the end") << QByteArray("GBK") << QByteArray("a\x81") << QString::fromUtf8("a\uFFFD");
    // The line feed must not be swallowed as a trail byte: it keeps its own symbol behind the
    // replacement mark.
    QTest::newRow("gbk lead byte before a control") << QByteArray("GBK") << QByteArray("\xc4\n") << QString::fromUtf8("\uFFFD\u240A");
    // 81 40 lies outside GB2312 proper but is a GBK character, so it decodes here only if the name
    // selects the wider page.
    QTest::newRow("gb2312 locale reads code page 936") << QByteArray("GB2312") << QByteArray("\x81\x40\xc4\xe3") << QString::fromUtf8("丂你");
    QTest::newRow("gb2312 undefined byte") << QByteArray("gb2312") << QByteArray("\xff") << QString::fromUtf8("\uFFFD");
    QTest::newRow("shift_jis undefined byte") << QByteArray("SHIFT_JIS") << QByteArray("\x80") << QString::fromUtf8("\uFFFD");
    QTest::newRow("utf-8 text") << QByteArray("UTF-8") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("café");
    QTest::newRow("utf-8 invalid") << QByteArray("UTF-8") << QByteArray("\xff\xc3") << QString::fromUtf8("\uFFFD\uFFFD");
    // These three bytes are valid UTF-8 for U+2028, which would break the line on screen, so one
    // mark stands for the whole character.
    QTest::newRow("utf-8 line separator") << QByteArray("UTF-8") << QByteArray("a\xe2\x80\xa8" "b") << QString::fromUtf8("a\uFFFDb");
    QTest::newRow("latin-1 c1 control") << QByteArray("ISO-8859-1") << QByteArray("\x85\xe9") << QString::fromUtf8("\uFFFDé");
    // A control byte becomes U+2400 plus its value, 0x0D giving U+240D; 0x7F falls outside that
    // row and becomes U+2421.
    QTest::newRow("control bytes stay on one line") << QByteArray("GBK") << QByteArray("a\r\nb\tc\x1a\x7f", 8) << QString::fromUtf8("a\u240D\u240Ab\u2409c\u241A\u2421");
    // The explicit length is needed because a zero byte would otherwise end the literal.
    QTest::newRow("nul bytes") << QByteArray("UTF-8") << QByteArray("\0x\0", 3) << QString::fromUtf8("\u2400x\u2400");
    QTest::newRow("unknown charset") << QByteArray("NO-SUCH-CHARSET") << QByteArray("abc") << QString("abc");
    // clang-format on
  }

  void display() {
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    vemblow::SetAnsiCodePage(TCodePage::FromCharset(charset.toStdString()));
    TCellText text;
    QCOMPARE(text.Display(std::string_view(bytes.constData(), bytes.size())), shown);
  }

  // One TCellText serves both pages, so a decoder kept from the first call would fail the second
  // comparison.
  void followsTheCodePage() {
    TCellText text;
    vemblow::SetAnsiCodePage(TCodePage::FromCharset("ISO-8859-1"));
    QCOMPARE(text.Display("\xc4\xe3"), QString::fromUtf8("Äã"));
    vemblow::SetAnsiCodePage(TCodePage::Gbk());
    QCOMPARE(text.Display("\xc4\xe3"), QString::fromUtf8("你"));
  }

  void cutsLongCellsAtACharacter_data() {
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("unit");
    // An odd prefix puts the cut inside a character.
    QTest::newRow("ascii") << QByteArray("UTF-8") << QByteArray() << QByteArray("x");
    QTest::newRow("gbk") << QByteArray("GBK") << QByteArray("a") << QByteArray("\xc4\xe3");
    QTest::newRow("utf-8") << QByteArray("UTF-8") << QByteArray("a") << QByteArray("\xe4\xbd\xa0");
  }

  void cutsLongCellsAtACharacter() {
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, unit);
    vemblow::SetAnsiCodePage(TCodePage::FromCharset(charset.toStdString()));
    // Whole units are added until the cell reaches 1 MiB, so a replacement mark in the result can
    // only come from a cut inside a character.
    std::string cell = prefix.toStdString();
    while (cell.size() < (std::size_t{1} << 20)) cell += unit.toStdString();
    TCellText text;
    const QString shown = text.Display(cell);
    QVERIFY(shown.endsWith(QChar(u'\u2026')));
    QVERIFY(!shown.contains(QChar(u'\uFFFD')));
    // The ellipsis is taken off before counting; the lower bound keeps a nearly empty result from
    // passing.
    const qsizetype shownBytes = shown.chopped(1).toUtf8().size();
    QVERIFY(shownBytes > 1000);
    QVERIFY(std::size_t(shown.size()) <= TCellText::kShownBytes + 1);
  }

  void tip_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tip");
    const QString pair = QString::fromUtf8("\U0001F600");  // one character, two UTF-16 units
    const QString line(vemblow::kTipLineChars, u'a');
    QString cutAtPair;  // kTipChars - 2 characters in full lines, then the ellipsis
    for (int i = 0; i < 9; ++i) cutAtPair += line + u'\n';
    cutAtPair +=
        QString(vemblow::kTipChars - 2 - 9 * vemblow::kTipLineChars, u'a') + QChar(u'\u2026');
    // clang-format off
    QTest::newRow("one line") << line << line;
    QTest::newRow("two lines") << line + u'b' << line + u'\n' + u'b';
    // The pair sits at the line's end and is expected back with no line break before or inside it.
    QTest::newRow("a pair across the line's end") << line.left(99) + pair << line.left(99) + pair;
    // The ellipsis takes one of the kTipChars places, which leaves one unit behind the letters. A
    // pair needs two, so it is dropped whole rather than halved.
    QTest::newRow("a pair at the cut") << QString(vemblow::kTipChars - 2, u'a') + pair + pair
                                       << cutAtPair;
    // clang-format on
  }

  void tip() {
    QFETCH(QString, shown);
    QFETCH(QString, tip);
    QCOMPARE(vemblow::CellTip(shown), tip);
  }
};

QTEST_MAIN(TStringGridTextTest)
#include "StringGridTextTest.moc"
