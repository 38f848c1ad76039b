// The seam between the form model and a window system. The model holds every
// property; a realisation turns a control into a native widget when it is
// first shown and is told of every later change. Each module installs its own
// realisation (or none: then controls stay unrealised and the model works
// alone, as the tests without a screen need).
#pragma once

#include <cstdint>

class TControl;
class TTreeNode;

// What changed on a control; the realisation reads the new values from the model.
enum class TChange {
  Bounds,
  Visible,
  Enabled,
  Caption,
  Color,
  Font,
  Cursor,
  Parent,
  Align,
  Items,
  ItemIndex,
  Checked,
  Position,
  Range,
  Menu,
  WindowState,
  Images,
  Style,
  Text,
  ZOrder,
  Content,
  Icon,
};

class TControlHandle {
public:
  virtual ~TControlHandle() = default;
  virtual void Changed(TChange what) = 0;
  // The native widget (a QWidget* for the Qt realisation).
  virtual void* Native() = 0;
  // Called once the control holds this handle, so that the realisation can
  // realise the control's children (their parent's handle exists by now).
  virtual void Attached() {}
  // The inner area the window system gives the control, when it knows it
  // (a form's frame and menu bar are the window system's).
  virtual bool ClientSize(int& width, int& height)
  {
    (void)width;
    (void)height;
    return false;
  }
  // Tree views: the node of the row at client point X, Y (null for none) and
  // the parts there, a bit per THitTest value; false when the realisation
  // cannot tell.
  virtual bool TreeHitTest(int x, int y, TTreeNode*& node, uint64_t& parts)
  {
    (void)x;
    (void)y;
    (void)node;
    (void)parts;
    return false;
  }
};

class TRealisation {
public:
  virtual ~TRealisation() = default;
  // A handle for CONTROL, or null when this realisation does not show it.
  virtual TControlHandle* Realise(TControl* control) = 0;
};

// The realisation of this module; null means none.
TRealisation* CurrentRealisation();
void SetRealisation(TRealisation* realisation);
