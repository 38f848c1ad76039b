// Cool bars, tool bars with their buttons, progress bars and tree views.
#include <QAction>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <unordered_map>

#include "platform/forms/ComCtrls.h"
#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {
namespace {

// ---- cool bar -------------------------------------------------------------------------

class TCoolBarHandle final : public THandle {
public:
  explicit TCoolBarHandle(TCoolBar* bar) : THandle(bar)
  {
    auto* w = new QFrame(ParentClient());
    w->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    Init(w);
  }
};

// ---- tool bar -------------------------------------------------------------------------

class TToolBarHandle final : public THandle {
public:
  explicit TToolBarHandle(TToolBar* bar) : THandle(bar), FBar(bar)
  {
    // A QFrame or tool bar made here is a child of the parent's client widget; moving and floating
    // are off because the position comes from the control, not from the user's dragging.
    auto* w = new QToolBar(ParentClient());
    w->setMovable(false);
    w->setFloatable(false);

    Init(w);
    Apply(TChange::Style);
  }

  void Attached() override
  {
    // Set before the buttons are made. Hidden buttons get no handle in this loop; one realised
    // later finds its place by itself in the TToolButtonHandle constructor.
    FAttached = true;
    // Buttons go in from the left, as their positions order them.
    for (TControl* c : FBar->Buttons())
      if (c->Visible()) c->HandleNeeded();
    ApplyVisible();
    // A bar that sizes itself grows to what its captioned buttons need.
    if (auto* w = qobject_cast<QToolBar*>(FWidget.data()); w && FBar->AutoSize()) {
      // Measured after the buttons exist, since the hint depends on them. The bar grows but does
      // not shrink: a hint of 42 raises a height of 28 to 42, a hint of 24 leaves it at 28.
      int need = w->sizeHint().height();
      if (need > FBar->Height()) FBar->SetHeight(need);
    }
  }

protected:
  void Apply(TChange what) override
  {
    auto* w = qobject_cast<QToolBar*>(FWidget.data());
    if (!w) return;
    switch (what) {
      case TChange::Style:
      case TChange::Images: {
        TCustomImageList* images = FBar->Images();
        if (images) w->setIconSize(QSize(images->Width(), images->Height()));
        // Without captions a button shows its icon alone. With captions the image list decides:
        // the text goes under the icon if there is a list, and stands alone if there is none.
        w->setToolButtonStyle(!FBar->ShowCaptions() ? Qt::ToolButtonIconOnly
                              : images              ? Qt::ToolButtonTextUnderIcon
                                                    : Qt::ToolButtonTextOnly);
        // The buttons take their pictures from this bar's list, so a new list has to be passed on
        // to them. A style change alters no picture and is not passed on.
        if (what == TChange::Images)
          for (int i = 0; i < FBar->ControlCount(); ++i) FBar->Controls(i)->Changed(TChange::Images);
        break;
      }
      default: THandle::Apply(what);
    }
  }

private:
  TToolBar* FBar;
};

// A button is an action of its tool bar; Qt makes and places its widget.
class TToolButtonHandle final : public THandle {
public:
  explicit TToolButtonHandle(TToolButton* button) : THandle(button), FButton(button)
  {
    auto* bar = qobject_cast<QToolBar*>(ParentClient());
    if (!bar) throw EInvalidOperation("A tool button needs a tool bar");
    FBarWidget = bar;
    // Finds the action to insert in front of: that of the nearest later button already on the bar.
    // With buttons A, B, C and only A and C realised, B passes over itself and finds C's action.
    // If no later button has one, before stays null and Qt appends the action.
    QAction* before = nullptr;
    auto* owner = static_cast<TToolBar*>(button->Parent());
    bool after = false;
    for (TControl* c : owner->Buttons()) {
      if (c == button) {
        after = true;
        continue;
      }
      if (!after) continue;
      for (QAction* a : bar->actions())
        if (a->property(kControlProp).value<void*>() == c) before = a;
      if (before) break;
    }
    if (button->IsSeparator()) {
      FAction = bar->insertSeparator(before);
    } else {
      FAction = new QAction(bar);
      bar->insertAction(before, FAction);
      QObject::connect(FAction, &QAction::triggered, FAction, [button] { Guard(button, [&] { button->Click(); }); });
    }
    // The action carries the control so that the search above, run for another button, can
    // recognise it. The widget carries it too, under the same property.
    FAction->setProperty(kControlProp, QVariant::fromValue<void*>(button));
    // Qt makes the widget when the action joins the bar, so it can be asked for only now, and it
    // may be null; later uses of FWidget test for that or pass it on.
    FWidget = bar->widgetForAction(FAction);
    if (FWidget) FWidget->setProperty(kControlProp, QVariant::fromValue<void*>(button));
    // Needs FAction and FWidget in place, as Apply writes to the action without testing it and
    // sets the font on the widget.
    for (TChange c : {TChange::Enabled, TChange::Caption, TChange::Images, TChange::Style, TChange::Font}) Apply(c);
  }
  ~TToolButtonHandle() override
  {
    // The tool bar owns the widget it made for the action.
    FWidget = nullptr;
    if (FAction) {
      if (FBarWidget) FBarWidget->removeAction(FAction);
      delete FAction.data();
    }
  }
  void Changed(TChange what) override
  {
    // Apply relies on this test: the action is a child of the tool bar and may already be gone
    // with it.
    if (FAction) Apply(what);
  }
  void Attached() override
  {
    FAttached = true;
    ApplyVisible();
  }

protected:
  void ApplyVisible() override
  {
    // Visibility is set on the action, because the tool bar shows and hides the widget by it.
    // Until Attached has run, a change of Visible is left alone; Attached then applies the current
    // state.
    if (FAction && FAttached) FAction->setVisible(FButton->Visible());
  }
  void Apply(TChange what) override
  {
    switch (what) {
      case TChange::Caption:
        FAction->setText(Text(FButton->Caption()));
        // The caption stands in as the tip when the button has no hint of its own.
        FAction->setToolTip(Text(FButton->Hint().empty() ? FButton->Caption() : FButton->Hint()));
        break;
      case TChange::Enabled: FAction->setEnabled(FButton->Enabled()); break;
      case TChange::Visible: ApplyVisible(); break;
      case TChange::Style: FAction->setCheckable(FButton->Style() == tbsCheck); break;
      case TChange::Images: {
        auto* owner = static_cast<TToolBar*>(FButton->Parent());
        // A button without a parent, or an index that yields no picture, ends up with an empty
        // icon, which also clears an earlier one.
        QPixmap px = owner ? QtImage(owner->Images(), FButton->ImageIndex()) : QPixmap();
        FAction->setIcon(px.isNull() ? QIcon() : QIcon(px));
        break;
      }
      case TChange::Font:
        if (FWidget) FWidget->setFont(QtFont(*FButton->Font()));
        break;
      case TChange::Cursor: SetCursorShape(FWidget, FButton->Cursor()); break;
      default: break;  // the tool bar places its buttons
    }
  }

private:
  TToolButton* FButton;
  QPointer<QToolBar> FBarWidget;
  QPointer<QAction> FAction;
};

// ---- progress bar -----------------------------------------------------------------

// A fill steps the bar once a row, and the bar repaints itself at once on a
// visible change (about a millisecond each). Between its ends it is redrawn
// at most every kProgressFrameMs, the way an eye sees it; a step held back is
// shown by a timer once the event loop runs again.
constexpr int kProgressFrameMs = 40;

class TProgressHandle final : public THandle {
public:
  explicit TProgressHandle(TProgressBar* bar) : THandle(bar), FBar(bar)
  {
    auto* w = new QProgressBar(ParentClient());
    w->setTextVisible(false);
    Init(w);
    FHeld.setSingleShot(true);
    // The timer is a member of the handle, so it stops when the handle is destroyed and cannot
    // call Show on a dead object.
    QObject::connect(&FHeld, &QTimer::timeout, w, [this] { Show(); });
    Apply(TChange::Range);
  }

protected:
  void Apply(TChange what) override
  {
    if (what == TChange::Position) {
      const int pos = FBar->Position();
      const bool end = pos <= FBar->Min() || pos >= FBar->Max();
      // After a draw at 0 ms, a step at 10 ms arms the timer for 50 ms and a step at 20 ms finds
      // it already running. When it fires, Show reads the position of that moment, so the later
      // step is what appears. A step at 45 ms is past the 40 ms limit and draws directly.
      // Positions at or beyond either end skip the wait, so an empty or full bar shows at once.
      if (!end && FShown.isValid() && FShown.elapsed() < kProgressFrameMs) {
        if (!FHeld.isActive()) FHeld.start(kProgressFrameMs);
        return;
      }
    }
    if (what == TChange::Range || what == TChange::Position) {
      Show();
      return;
    }
    THandle::Apply(what);
  }

private:
  void Show()
  {
    // A direct draw makes a pending held step pointless, as it shows the same current position.
    FHeld.stop();
    auto* w = qobject_cast<QProgressBar*>(FWidget.data());
    if (!w) return;
    // The range goes in before the value, since QProgressBar ignores a value outside its range. A
    // maximum below the minimum is raised to it.
    w->setRange(FBar->Min(), std::max(FBar->Min(), FBar->Max()));
    w->setValue(FBar->Position());
    // Restarts the clock the next step is measured against; drawing by the timer counts as well.
    FShown.start();
  }

  TProgressBar* FBar;
  QElapsedTimer FShown;
  QTimer FHeld;
};

// ---- tree view --------------------------------------------------------------------

constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;
// Pixels between the state image and what follows. ContentRect and sizeHint must both count it, or
// the text loses room.
constexpr int kStateGap = 2;

// Draws a node's state image left of its image and text.
class TStateDelegate final : public QStyledItemDelegate {
public:
  TStateDelegate(TTreeView* view, QObject* parent) : QStyledItemDelegate(parent), FView(view) {}
  // Set to null by the tree handle's destructor, because the delegate belongs to the widget and
  // may outlive the handle. StateSize then answers an invalid size and the delegate draws plain
  // items.
  TTreeView* FView;

  QSize StateSize() const
  {
    TCustomImageList* s = FView ? FView->StateImages() : nullptr;
    return s ? QSize(s->Width(), s->Height()) : QSize();
  }
  // Where the state image of an item drawn in ITEM goes: at its left edge.
  QRect StateRect(const QRect& item) const
  {
    QSize ss = StateSize();
    if (!ss.isValid()) return QRect();
    // Centred vertically: an item at top 10 of height 20 puts a 16 pixel image at 12.
    return QRect(item.left(), item.top() + (item.height() - ss.height()) / 2, ss.width(), ss.height());
  }
  // What is left for the image and the text, after the state image and its gap.
  QRect ContentRect(const QRect& item) const
  {
    QRect c(item);
    QSize ss = StateSize();
    // Moves the left edge and keeps the right one: an item starting at 40 with a 16 pixel state
    // image has its content from 58.
    if (ss.isValid()) c.setLeft(c.left() + ss.width() + kStateGap);
    return c;
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyleOptionViewItem opt(option);
    QRect sr = StateRect(opt.rect);
    if (sr.isValid()) {
      // A valid rectangle implies that FView and its state images exist, so both can be used here
      // without a test. An index without a picture leaves the space empty, which keeps the texts
      // of a level aligned.
      QPixmap px = QtImage(FView->StateImages(), index.data(kStateRole).toInt());
      if (!px.isNull()) p->drawPixmap(sr, px);
    }
    opt.rect = ContentRect(opt.rect);
    QStyledItemDelegate::paint(p, opt, index);
  }
  // The image and the text of an item drawn in ITEM, as the base delegate
  // lays them out in the content rectangle.
  void Layout(QAbstractItemView* view, const QModelIndex& index, const QRect& item, QRect& icon, QRect& label) const
  {
    // Hit testing has no paint event to supply an option, so one is built from the view. The font,
    // icon size and item data must be in it before the style is asked for rectangles, as the
    // answers depend on them.
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.widget = view;
    opt.font = view->font();
    opt.fontMetrics = view->fontMetrics();
    QStyle* style = view->style();
    int small = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(small, small);
    initStyleOption(&opt, index);
    opt.rect = ContentRect(item);
    icon = opt.features.testFlag(QStyleOptionViewItem::HasDecoration)
               ? style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, view)
               : QRect();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The style gives the text all the remaining width, so the label is cut to the measured text
    // plus a margin on both sides. A text too long for the row keeps the style's width.
    int width = opt.fontMetrics.horizontalAdvance(opt.text) + 2 * margin;
    label = QRect(text.left(), text.top(), std::min(width, text.width()), text.height());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    QSize ss = StateSize();
    // Must match ContentRect: the width grows by image and gap, and the height is at least that of
    // the image.
    if (ss.isValid()) s = QSize(s.width() + ss.width() + kStateGap, std::max(s.height(), ss.height()));
    return s;
  }
};

class TTreeHandle final : public THandle {
public:
  explicit TTreeHandle(TTreeView* view) : THandle(view), FView(view)
  {
    auto* w = new QTreeWidget(ParentClient());
    w->setHeaderHidden(true);
    w->setColumnCount(1);
    w->setUniformRowHeights(true);
    FDelegate = new TStateDelegate(view, w);
    w->setItemDelegate(FDelegate);
    Init(w, w->viewport());
    // The first fill comes before the signals are connected, so it cannot reach the model as the
    // user's doing.
    for (TChange c : {TChange::Style, TChange::Items, TChange::ItemIndex}) Apply(c);
    QObject::connect(w, &QTreeWidget::itemExpanded, w, [this](QTreeWidgetItem* i) { UserExpanded(i, true); });
    QObject::connect(w, &QTreeWidget::itemCollapsed, w, [this](QTreeWidgetItem* i) { UserExpanded(i, false); });
    QObject::connect(w, &QTreeWidget::currentItemChanged, w, [this](QTreeWidgetItem* i, QTreeWidgetItem*) {
      // Selection set by Apply came from the model and must not be sent back to it.
      if (FSyncing) return;
      TTreeNode* n = NodeOf(i);
      TTreeView* v = FView;
      Guard(v, [&] { v->SetSelected(n); });
    });
  }
  ~TTreeHandle() override
  {
    if (FDelegate) FDelegate->FView = nullptr;
  }

  // Answers with the geometry the delegate draws: indentation (its last
  // step the expand button), state image, image, label, right of label.
  bool TreeHitTest(int x, int y, TTreeNode*& node, uint64_t& parts) override
  {
    QTreeWidget* w = Tree();
    node = nullptr;
    parts = 0;
    if (!w || !FDelegate) return false;
    // Each result is one bit, numbered by its THitTest value, so several can be set together.
    auto hit = [&](THitTest h) { parts |= uint64_t(1) << unsigned(h); };
    QRect area = w->viewport()->rect();
    // A point outside can miss on both axes: x = -5, y = -5 sets htAbove and htToLeft. Such a
    // point names no node.
    if (y < 0) hit(htAbove);
    else if (y >= area.height()) hit(htBelow);
    if (x < 0) hit(htToLeft);
    else if (x >= area.width()) hit(htToRight);
    if (parts) return true;
    QPoint p(x, y);
    QTreeWidgetItem* item = w->itemAt(p);
    if (!item) {
      hit(htNowhere);
      return true;
    }
    node = NodeOf(item);
    QRect r = w->visualItemRect(item);
    QRect state = FDelegate->StateRect(r), icon, label;
    FDelegate->Layout(w, w->indexFromItem(item), r, icon, label);
    // The indicator policy comes from HasChildren in Fill, so a node whose children are not yet
    // filled in still has a button to hit.
    bool button = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    // With the item at 40 and an indentation of 20, x from 20 to 39 is the button if the node has
    // one, and smaller x is indent. QRect::right() is the last pixel inside, hence the + 1 in the
    // tests below. They run from left to right, so the gap after the state image counts as the
    // icon, or as the label if there is no icon.
    if (x < r.left()) hit(button && x >= r.left() - w->indentation() ? htOnButton : htOnIndent);
    else if (state.isValid() && x < state.right() + 1) hit(htOnStateIcon);
    else if (icon.isValid() && x < icon.right() + 1) hit(htOnIcon);
    else if (x < label.right() + 1) hit(htOnLabel);
    else hit(htOnRight);
    return true;
  }

protected:
  QTreeWidget* Tree() const { return qobject_cast<QTreeWidget*>(FWidget.data()); }
  static TTreeNode* NodeOf(QTreeWidgetItem* i)
  {
    return i ? static_cast<TTreeNode*>(i->data(0, kNodeRole).value<void*>()) : nullptr;
  }

  void UserExpanded(QTreeWidgetItem* item, bool expanded)
  {
    // Sync expands items too; those calls follow the model and must not come back to it.
    if (FSyncing) return;
    TTreeNode* n = NodeOf(item);
    if (!n) return;
    TTreeView* v = FView;
    Guard(v, [&] { n->SetExpanded(expanded); });
    // OnExpanding may refuse, or fill the node's children.
    Apply(TChange::Items);
  }

  void Fill(QTreeWidgetItem* item, TTreeNode* n)
  {
    item->setData(0, kNodeRole, QVariant::fromValue<void*>(n));
    item->setText(0, Text(n->Text()));
    item->setData(0, kStateRole, n->StateIndex());
    QPixmap px = QtImage(FView->Images(), n->ImageIndex());
    item->setIcon(0, px.isNull() ? QIcon() : QIcon(px));
    item->setChildIndicatorPolicy(n->HasChildren() ? QTreeWidgetItem::ShowIndicator
                                                   : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The map is how Apply finds the item of the selected node, so it must be renewed whenever an
    // item is made or replaced.
    FItems[n] = item;
  }

  // Brings the items under PARENT in line with NODES, keeping the items
  // that still stand for the same node at the same place.
  void Sync(QTreeWidgetItem* parent, const std::vector<TTreeNode*>& nodes)
  {
    QTreeWidget* w = Tree();
    auto count = [&] { return parent ? parent->childCount() : w->topLevelItemCount(); };
    auto child = [&](int i) { return parent ? parent->child(i) : w->topLevelItem(i); };
    int i = 0;
    for (TTreeNode* n : nodes) {
      QTreeWidgetItem* item = i < count() ? child(i) : nullptr;
      // From the first mismatch on, the remaining items of this level are dropped and made anew.
      // Going from A, B, C to A, C keeps A, deletes C and B from the end, and makes a new item for
      // C. Nodes are compared by address alone, so an item whose node no longer exists is not
      // followed to it.
      if (!item || NodeOf(item) != n) {
        while (count() > i) delete child(count() - 1);
        item = new QTreeWidgetItem;
        if (parent) parent->addChild(item);
        else w->addTopLevelItem(item);
      }
      Fill(item, n);
      std::vector<TTreeNode*> kids;
      for (TTreeNode* k = n->GetFirstChild(); k; k = k->GetNextSibling()) kids.push_back(k);
      Sync(item, kids);
      // An item has to be in the widget before it can be expanded, so this follows the insertion,
      // and its children are in place by then.
      item->setExpanded(n->Expanded());
      ++i;
    }
    while (count() > i) delete child(count() - 1);
  }

  void Apply(TChange what) override
  {
    QTreeWidget* w = Tree();
    if (!w) return;
    switch (what) {
      case TChange::Items:
      case TChange::Images: {
        FSyncing = true;
        QSignalBlocker block(w);
        // Sync may delete items the map points to, so the old entries go first and Fill puts in
        // the current ones.
        FItems.clear();
        std::vector<TTreeNode*> roots;
        for (int i = 0; i < FView->Items()->RootCount(); ++i) roots.push_back(FView->Items()->Root(i));
        Sync(nullptr, roots);
        FSyncing = false;
        if (what == TChange::Images) w->viewport()->update();
        // Sync may have deleted the current item, so the selection is set again from the model.
        // That case clears FSyncing when it ends, so it must not run while Sync still needs the
        // flag.
        Apply(TChange::ItemIndex);
        break;
      }
      case TChange::ItemIndex: {
        FSyncing = true;
        // No selection, or a selected node without an item, clears the current item.
        auto it = FItems.find(FView->Selected());
        w->setCurrentItem(it == FItems.end() ? nullptr : it->second);
        FSyncing = false;
        break;
      }
      case TChange::Style: w->setIndentation(FView->Indent()); break;
      case TChange::Color: {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, Colour(FView->Color()));
        w->setPalette(p);
        break;
      }
      default: THandle::Apply(what);
    }
  }

private:
  TTreeView* FView;
  QPointer<TStateDelegate> FDelegate;
  std::unordered_map<TTreeNode*, QTreeWidgetItem*> FItems;
  bool FSyncing = false;
};

}  // namespace

// Returns a new handle for the control, or null if its class is none of these. The casts rely on
// the class name test before them.
THandle* RealiseComControl(TControl* c)
{
  if (IsClassNamed(c, "TCoolBar")) return new TCoolBarHandle(static_cast<TCoolBar*>(c));
  if (IsClassNamed(c, "TToolBar")) return new TToolBarHandle(static_cast<TToolBar*>(c));
  if (IsClassNamed(c, "TToolButton")) return new TToolButtonHandle(static_cast<TToolButton*>(c));
  if (IsClassNamed(c, "TProgressBar")) return new TProgressHandle(static_cast<TProgressBar*>(c));
  if (IsClassNamed(c, "TTreeView")) return new TTreeHandle(static_cast<TTreeView*>(c));
  return nullptr;
}

}  // namespace qtr
