// Panels, splitters, labels, combo boxes, check boxes, buttons, and a plain
// container for any other windowed control.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <qdrawutil.h>

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/qt/QtInternal.h"

namespace qtr {
namespace {

// "&File" keeps its accelerator for Qt's buttons; a label shows "&&" as "&".
QString PlainCaption(const std::string& caption)
{
  QString s = Text(caption), out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&')) {
      // A doubled ampersand is kept once and both are consumed; a single one is dropped, even at
      // the end. "A && B" gives "A & B" and "&File" gives "File".
      if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// ---- panels -------------------------------------------------------------------

class TPanelWidget final : public QWidget {
public:
  TPanelWidget(TPanel* panel, QWidget* parent) : QWidget(parent), FPanel(panel) {}
  // Set to null by the handle's destructor, since the widget belongs to its Qt parent and can
  // outlive the handle; paintEvent then draws nothing.
  TPanel* FPanel;

protected:
  void paintEvent(QPaintEvent*) override
  {
    if (!FPanel) return;
    QPainter p(this);
    QRect r = rect();
    // Each bevel draws its frame and then shrinks r, so the calls must run from the outside in.
    // bvSpace takes up the width without drawing, bvNone takes none. With BevelWidth 1,
    // BorderWidth 2 and both bevels on, the caption's rectangle lies 1 + 2 + 1 = 4 pixels in from
    // each side.
    auto bevel = [&](TPanelBevel b) {
      if (b == bvNone) return;
      int w = FPanel->BevelWidth();
      if (b != bvSpace) qDrawShadePanel(&p, r, palette(), b == bvLowered, w);
      r.adjust(w, w, -w, -w);
    };
    bevel(FPanel->BevelOuter());
    int bw = FPanel->BorderWidth();
    r.adjust(bw, bw, -bw, -bw);
    bevel(FPanel->BevelInner());
    if (!FPanel->Caption().empty()) {
      int align = Qt::AlignVCenter | (FPanel->Alignment() == taLeftJustify    ? Qt::AlignLeft
                                      : FPanel->Alignment() == taRightJustify ? Qt::AlignRight
                                                                              : Qt::AlignHCenter);
      // The caption is painted by hand, so the greyed colour of a disabled panel has to be picked
      // here.
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      p.drawText(r, align, PlainCaption(FPanel->Caption()));
    }
  }
};

class TPanelHandle final : public THandle {
public:
  explicit TPanelHandle(TPanel* panel) : THandle(panel)
  {
    FView = new TPanelWidget(panel, ParentClient());
    Init(FView);
  }
  ~TPanelHandle() override
  {
    if (FView) FView->FPanel = nullptr;
  }

protected:
  void Apply(TChange what) override
  {
    // The widget keeps no copy of the bevels or the caption: paintEvent reads them from the panel,
    // so a repaint is enough to show a change.
    if (what == TChange::Style || what == TChange::Caption) {
      if (!FView) return;
      // What the panel shows is what a screen reader reads (the status bar's texts).
      if (what == TChange::Caption) FView->setAccessibleName(PlainCaption(FControl->Caption()));
      FView->update();
      return;
    }
    THandle::Apply(what);
  }
  void ApplyColour() override
  {
    // Panels paint their face even where the colour is inherited.
    QPalette p = FWidget->palette();
    p.setColor(QPalette::Window, Colour(FControl->Color()));
    FWidget->setPalette(p);
    FWidget->setAutoFillBackground(true);
  }

private:
  // A QPointer turns null by itself when Qt deletes the widget, for instance with its parent, so
  // the destructor and Apply can test it before use.
  QPointer<TPanelWidget> FView;
};

// ---- splitter --------------------------------------------------------------------

class TSplitterWidget final : public QWidget {
public:
  TSplitterWidget(TSplitter* splitter, QWidget* parent) : QWidget(parent), FSplitter(splitter) {}
  TSplitter* FSplitter;

protected:
  // True when the splitter is dragged sideways. It reads FSplitter without a test, so callers
  // check the pointer first.
  bool Horizontal() const { return FSplitter->Align() == alLeft || FSplitter->Align() == alRight; }
  void mousePressEvent(QMouseEvent* e) override
  {
    if (!FSplitter || e->button() != Qt::LeftButton) return;
    FDragging = true;
    // Kept in global coordinates because the splitter moves under the mouse during the drag, which
    // would shift positions measured from the widget itself.
    FStartGlobal = e->globalPosition().toPoint();
    FStartPos = Horizontal() ? FSplitter->Left() : FSplitter->Top();
  }
  void mouseMoveEvent(QMouseEvent* e) override
  {
    if (!FSplitter || !FDragging) return;
    QPoint d = e->globalPosition().toPoint() - FStartGlobal;
    // The target is counted from where the drag began, and only the difference from the present
    // position is passed on. Started at 200 and dragged by 30, it wants 230; if the splitter
    // stands at 220, MoveBy gets 10. A move the model cut short therefore adds up no error.
    int wanted = FStartPos + (Horizontal() ? d.x() : d.y());
    int now = Horizontal() ? FSplitter->Left() : FSplitter->Top();
    TSplitter* s = FSplitter;
    // The model resizes the neighbour; the splitter follows its alignment.
    if (wanted != now) Guard(s, [&] { s->MoveBy(wanted - now); });
  }
  void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }

private:
  bool FDragging = false;
  QPoint FStartGlobal;
  int FStartPos = 0;
};

class TSplitterHandle final : public THandle {
public:
  explicit TSplitterHandle(TSplitter* s) : THandle(s)
  {
    FView = new TSplitterWidget(s, ParentClient());
    Init(FView);
    // Only a splitter left at the default cursor gets the split shape; a cursor chosen for the
    // control stays.
    if (s->Cursor() == crDefault) SetCursorShape(FView, crHSplit);
  }
  ~TSplitterHandle() override
  {
    if (FView) FView->FSplitter = nullptr;
  }

private:
  QPointer<TSplitterWidget> FView;
};

// ---- label ---------------------------------------------------------------------------

class TLabelHandle final : public THandle {
public:
  explicit TLabelHandle(TLabel* l) : THandle(l), FLabel(l)
  {
    auto* w = new QLabel(ParentClient());
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Init(w);
    // Sets the word wrap and, through ApplyCaption, the text and buddy. FLabel is already set by
    // the initialiser list, which both need.
    Apply(TChange::Style);
  }

protected:
  void ApplyCaption() override
  {
    auto* w = qobject_cast<QLabel*>(FWidget.data());
    if (!w) return;
    // With a control to focus, "&T" is the accelerator Qt's buddy gives it.
    QWidget* buddy = nullptr;
    // While the target has no handle, the label shows its plain caption and tries again from the
    // event loop. FBuddyTries is not reset, so a label makes at most ten such retries and a target
    // that is never realised cannot keep the timer going.
    if (TWinControl* target = FLabel->FocusControl()) {
      // Realised in its own turn (the tab order follows), then found here.
      if (target->HandleAllocated()) buddy = static_cast<QWidget*>(target->Handle()->Native());
      else if (FBuddyTries++ < 10) QTimer::singleShot(0, w, [this] { ApplyCaption(); });
    }
    w->setBuddy(buddy);
    // QLabel reads "&" as an accelerator only when it has a buddy; without one the mark would
    // show, so it is taken out first.
    w->setText(buddy ? Text(FLabel->Caption()) : PlainCaption(FLabel->Caption()));
  }
  void Apply(TChange what) override
  {
    if (what == TChange::Style) {
      if (auto* w = qobject_cast<QLabel*>(FWidget.data())) w->setWordWrap(FLabel->WordWrap());
      ApplyCaption();
      return;
    }
    THandle::Apply(what);
  }
  void ApplyColour() override
  {
    // Without a filled background the parent's face shows through the label.
    if (FLabel->Transparent()) FWidget->setAutoFillBackground(false);
    else THandle::ApplyColour();
  }

private:
  TLabel* FLabel;
  int FBuddyTries = 0;
};

// ---- combo box ---------------------------------------------------------------------

class TComboHandle final : public THandle {
public:
  explicit TComboHandle(TComboBox* c) : THandle(c), FCombo(c)
  {
    auto* w = new QComboBox(ParentClient());
    // Enter in an editable box must not add the typed text to Qt's list, which mirrors the model's
    // Items.
    w->setInsertPolicy(QComboBox::NoInsert);
    Init(w);
    // Style comes first because it creates the line edit that ItemIndex later fills with the text.
    for (TChange ch : {TChange::Style, TChange::Items, TChange::ItemIndex}) Apply(ch);
    // Only the user's picks and typing reach the model as changes.
    QObject::connect(w, &QComboBox::activated, w, [c](int index) { Guard(c, [&] { c->UserSelect(index); }); });
  }

protected:
  QComboBox* Box() const { return qobject_cast<QComboBox*>(FWidget.data()); }
  void Apply(TChange what) override
  {
    QComboBox* w = Box();
    if (!w) return;
    // Keeps updates from the model from being signalled as changes. The nested Apply calls below
    // are covered too: an inner blocker restores the blocked state it found.
    QSignalBlocker block(w);
    switch (what) {
      case TChange::Style: {
        bool editable = FCombo->Style() == csDropDown || FCombo->Style() == csSimple;
        if (editable != w->isEditable()) {
          // Qt makes a new line edit each time the box becomes editable and deletes it when it
          // stops, so the connection is made here, once for each line edit. textEdited reports
          // typing only, not setEditText.
          w->setEditable(editable);
          if (editable) {
            TComboBox* c = FCombo;
            QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w,
                             [c](const QString& t) { Guard(c, [&] { c->UserEdit(Utf8(t)); }); });
          }
        }
        // At least one row is shown: a DropDownCount of 0 becomes 1.
        w->setMaxVisibleItems(std::max(1, FCombo->DropDownCount()));
        Apply(TChange::ItemIndex);
        break;
      }
      case TChange::Items: {
        // Clearing also loses Qt's current index and text, so both are set again from the model
        // once the items are in.
        w->clear();
        TStrings* items = FCombo->Items();
        for (int i = 0; i < items->Count(); ++i) w->addItem(Text((*items)[i]));
        Apply(TChange::ItemIndex);
        break;
      }
      case TChange::ItemIndex:
      case TChange::Text:
        // The index goes first, as it puts the item's own text into the edit field; setting the
        // text afterwards keeps typed text that matches no item. An index of -1 selects nothing.
        w->setCurrentIndex(FCombo->ItemIndex());
        if (w->isEditable()) w->setEditText(Text(FCombo->Text()));
        break;
      case TChange::Color: {
        QPalette p = w->palette();
        // Base is the palette role behind an entry field's text, where Window would colour only
        // the surroundings.
        p.setColor(QPalette::Base, Colour(FCombo->Color()));
        w->setPalette(p);
        break;
      }
      default: THandle::Apply(what);
    }
  }

private:
  TComboBox* FCombo;
};

// ---- check box and button ----------------------------------------------------------

class TCheckHandle final : public THandle {
public:
  explicit TCheckHandle(TCheckBox* c) : THandle(c), FCheck(c)
  {
    auto* w = new QCheckBox(ParentClient());
    Init(w);
    Apply(TChange::Checked);
    // Qt has already flipped its box when clicked arrives. The model toggles itself, and its state
    // is then written back, so the two agree whatever it decided.
    QObject::connect(w, &QCheckBox::clicked, w, [this, c](bool) {
      Guard(c, [&] { c->UserToggle(); });
      Apply(TChange::Checked);  // the model may have refused
    });
  }

protected:
  void ApplyCaption() override
  {
    if (auto* w = qobject_cast<QCheckBox*>(FWidget.data())) w->setText(Text(FCheck->Caption()));
  }
  void Apply(TChange what) override
  {
    if (what == TChange::Checked) {
      if (auto* w = qobject_cast<QCheckBox*>(FWidget.data())) {
        // Writing the model's state must not send out toggle signals as if the user had changed
        // the box.
        QSignalBlocker block(w);
        w->setChecked(FCheck->Checked());
      }
      return;
    }
    THandle::Apply(what);
  }

private:
  TCheckBox* FCheck;
};

class TButtonHandle final : public THandle {
public:
  explicit TButtonHandle(TButton* b) : THandle(b), FButton(b)
  {
    auto* w = new QPushButton(ParentClient());
    Init(w);
    QObject::connect(w, &QPushButton::clicked, w, [b] { Guard(b, [&] { b->Click(); }); });
  }

protected:
  void ApplyCaption() override
  {
    // The caption goes over with its "&" marks, which QPushButton turns into the accelerator
    // itself.
    if (auto* w = qobject_cast<QPushButton*>(FWidget.data())) w->setText(Text(FButton->Caption()));
  }

private:
  TButton* FButton;
};

// Any other windowed control: a plain area that holds its children.
class TContainerHandle final : public THandle {
public:
  explicit TContainerHandle(TControl* c) : THandle(c) { Init(new QWidget(ParentClient())); }
};

}  // namespace

// Picks the handle by class name and returns it newly allocated, or null when no name matches. The
// static_casts are unchecked, so each name must stand beside the type it names; a further control
// kind needs its own line here.
THandle* RealiseStdControl(TControl* c)
{
  if (IsClassNamed(c, "TPanel")) return new TPanelHandle(static_cast<TPanel*>(c));
  if (IsClassNamed(c, "TSplitter")) return new TSplitterHandle(static_cast<TSplitter*>(c));
  if (IsClassNamed(c, "TLabel")) return new TLabelHandle(static_cast<TLabel*>(c));
  if (IsClassNamed(c, "TComboBox")) return new TComboHandle(static_cast<TComboBox*>(c));
  if (IsClassNamed(c, "TCheckBox")) return new TCheckHandle(static_cast<TCheckBox*>(c));
  if (IsClassNamed(c, "TButton")) return new TButtonHandle(static_cast<TButton*>(c));
  if (IsClassNamed(c, "TWinControl")) return new TContainerHandle(c);
  return nullptr;
}

}  // namespace qtr
