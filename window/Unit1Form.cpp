// The window's stored description: its controls, their places, sizes, alignment and settings.

#include <QFont>
#include <QString>

#include "Unit1.h"
#include "WindowTexts.h"
#include "platform/qt/Align.h"

namespace vemblow {

namespace {

// Returns the control it was given, with its own type kept, so creating, naming and assigning fit
// in one expression. The name goes through fromLatin1, so it must stay within Latin-1.
template <class TControl>
TControl* Named(TControl* control, const char* name) {
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

// The parent passed to the constructor owns the panel, so callers keep plain pointers and delete
// nothing. `place` is relative to that parent.
TPanel* NewPanel(QWidget* parent, const char* name, QRect place, TColor color = clBtnFace) {
  auto* panel = Named(new TPanel(parent), name);
  panel->setGeometry(place);
  panel->SetColor(color);
  return panel;
}

TStringGridView* NewGrid(TPanel* parent, const char* name, QRect place) {
  auto* grid = Named(new TStringGridView(parent), name);
  grid->setGeometry(place);
  return grid;
}

// Joins the address in from kContactEmail, so changing the constant changes the notice too.
QString MemoText() {
  return Utf8(
             "致站友：\n本软件免费提供，希望对站友有所帮助。\n"
             "如果方便，点击一下网页上的google广告，一下就好。\n如有建议，请email至") +
         QString::fromLatin1(kContactEmail) + Utf8("。谢谢！");
}

// Changes one role in a copy of the control's palette and sets the copy back, which leaves its
// other colours as they were.
void SetTextColor(QWidget* control, TColor color) {
  QPalette colors = control->palette();
  colors.setColor(QPalette::WindowText, SystemColor(color));
  control->setPalette(colors);
}

}  // namespace

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vemblow.1"));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  setFont(font);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, SystemColor(clBtnFace));
  colors.setColor(QPalette::WindowText, SystemColor(clWindowText));
  setPalette(colors);
  setAutoFillBackground(true);
  setAcceptDrops(true);
  move(201, 233);
  resize(792, 466);  // the client area of an 800 x 500 window
  auto* layout = new TAlignLayout(this);
  Panel1 = NewPanel(this, "Panel1", {0, 0, 792, 97});
  layout->AddControl(Panel1, alTop);
  CreateUpperBand();
  Panel2 = NewPanel(this, "Panel2", {0, 97, 792, 369});
  layout->AddControl(Panel2, alClient);
  CreateLowerBand();
  OpenDialog1 = std::make_unique<TOpenDialog>(this);
  // Rotated and compressed logs (access.log.1, access.log.2.gz, .zst) are found through the
  // second choice, renamed ones (access_log) through the third; the dialog keeps the choice
  // made for the next time.
  OpenDialog1->Filter = QStringLiteral(
      "log files|*.log|rotated and compressed logs|*.log;*.log.*;*.gz;*.zst|all files|*");
  // Rotated logs of a week or a month are chosen at once and read as one.
  OpenDialog1->AllowMultiSelect = true;
}

void TForm1::CreateUpperBand() {
  Panel3 = NewPanel(Panel1, "Panel3", {1, 1, 136, 95}, clMenuHighlight);
  Panel1->Align(Panel3, alLeft);
  Button1 = Named(new QPushButton(Utf8("导入log文件"), Panel3), "Button1");
  Button1->setGeometry(32, 24, 75, 25);
  ShowFocusOn(Button1, clMenuHighlight);
  Label1 = Named(new TLabel(Panel3), "Label1");
  Label1->setText(Utf8("使用帮助"));
  Label1->setGeometry(40, 64, 48, 13);
  SetTextColor(Label1, clWindow);
  Label1->setCursor(Qt::PointingHandCursor);
  // Begins at Panel3's right edge, 1 + 136 = 137, and ends at 137 + 654 = 791, one pixel inside
  // Panel1's 792.
  Panel4 = NewPanel(Panel1, "Panel4", {137, 1, 654, 95}, clHighlight);
  Panel1->Align(Panel4, alClient);
  Memo1 = Named(new TMemo(Panel4), "Memo1");
  Memo1->setGeometry(1, 1, 652, 93);
  Memo1->SetColors(clHighlight, clWindow);
  Memo1->setPlainText(MemoText());
  // Set on the viewport because that child covers the text area and has a cursor of its own, which
  // would hide one set on the memo.
  Memo1->viewport()->setCursor(Qt::PointingHandCursor);
  Panel4->Align(Memo1, alClient);
}

void TForm1::CreateLowerBand() {
  Panel5 = NewPanel(Panel2, "Panel5", {1, 1, 208, 367});
  Panel2->Align(Panel5, alLeft);
  StringGrid2 = NewGrid(Panel5, "StringGrid2", {1, 1, 206, 365});
  StringGrid2->SetColCount(2);
  Panel5->Align(StringGrid2, alClient);
  // Not aligned: the summary keeps its size, and the line covers only the room below its rows.
  Label2 = Named(new QLabel(Panel5), "Label2");
  Label2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  Label2->setIndent(4);
  Label2->setAutoFillBackground(true);
  Label2->setBackgroundRole(QPalette::Window);
  Label2->setTextFormat(Qt::PlainText);
  Label2->setVisible(false);
  StringGrid1 = NewGrid(Panel5, "StringGrid1", {48, 144, 144, 215});
  StringGrid1->setVisible(false);
  StringGrid1->SetColCount(4);
  StringGrid1->SetRowCount(1);
  StringGrid1->SetFixedCols(0);
  StringGrid1->SetFixedRows(0);
  Panel6 = NewPanel(Panel2, "Panel6", {209, 1, 582, 367});
  Panel2->Align(Panel6, alClient);
  StringGrid3 = NewGrid(Panel6, "StringGrid3", {1, 1, 580, 365});
  StringGrid3->SetBorder(false);
  StringGrid3->SetColCount(4);
  StringGrid3->SetRowCount(2);
  StringGrid3->SetFixedCols(0);
  StringGrid3->SetRowHeight(0, 24);
  StringGrid3->SetRowHeight(1, 24);
  Panel6->Align(StringGrid3, alClient);
}

}  // namespace vemblow
