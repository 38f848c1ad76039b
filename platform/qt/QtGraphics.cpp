// Colours, fonts, images, keys and cursors: the model's values in Qt terms.
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QKeySequence>
#include <QPalette>
#include <QPixmap>
#include <QVariant>

#include "platform/forms/ImgList.h"
#include "platform/qt/QtInternal.h"
#include "platform/qt/QtPlatform.h"

namespace qtr {

// Values are translated by small tables and bit tests, and one without a counterpart gives an
// empty or default result instead of an error. Guard wraps model code called from Qt events and
// hands whatever it throws to the application, so that no exception unwinds through Qt's event
// loop; without an Application it is dropped. Fonts keep their stored face names, and the
// substitutions registered beforehand supply a family for faces that are not installed. The last
// functions lead from a control to its widgets through its handle, and back through a property on
// the widget.
void Guard(TObject* sender, const std::function<void()>& call)
{
  try {
    call();
  } catch (...) {
    if (Application) Application->HandleException(sender);
  }
}

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// No colour and the default colour give an invalid QColor, which callers can test for. A top byte
// of FF marks a system colour whose low byte picks a palette role: 0xFF00000F gives the Window
// colour. Otherwise the lowest byte is red, so 0x00FF8000 becomes red 0, green 128, blue 255.
QColor Colour(TColor c)
{
  if (c == clNone || c == clDefault) return QColor();
  auto v = static_cast<uint32_t>(c);
  if ((v & 0xFF000000u) == 0xFF000000u) {
    QPalette p = QApplication::palette();
    switch (v & 0xFF) {
      case 0x00: return p.color(QPalette::Button);     // scroll bar
      case 0x01: return p.color(QPalette::Window);     // desktop
      case 0x02: return p.color(QPalette::Highlight);  // active caption
      case 0x05: return p.color(QPalette::Base);       // window
      case 0x08: return p.color(QPalette::Text);       // window text
      case 0x0D: return p.color(QPalette::Highlight);
      case 0x0E: return p.color(QPalette::HighlightedText);
      case 0x0F: return p.color(QPalette::Window);  // button face
      case 0x10: return p.color(QPalette::Dark);    // button shadow
      case 0x11: return p.color(QPalette::Disabled, QPalette::Text);
      case 0x12: return p.color(QPalette::ButtonText);
      case 0x18: return p.color(QPalette::ToolTipBase);  // info background
      default: return p.color(QPalette::Window);
    }
  }
  // 0x00BBGGRR
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

namespace {

// The table is searched in both directions and the first match wins. Return and Enter both become
// 0x0D, while 0x0D turns back into Return because that pair stands first; keep that order.
struct KeyPair {
  unsigned vk;
  int qt;
};

// Virtual keys other than letters, digits and function keys.
constexpr KeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},       {0x0D, Qt::Key_Return}, {0x0D, Qt::Key_Enter},
    {0x10, Qt::Key_Shift},     {0x11, Qt::Key_Control},   {0x12, Qt::Key_Alt},    {0x13, Qt::Key_Pause},
    {0x14, Qt::Key_CapsLock},  {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},  {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},       {0x24, Qt::Key_Home},   {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},     {0x28, Qt::Key_Down},   {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x6A, Qt::Key_Asterisk},  {0x6B, Qt::Key_Plus},   {0x6D, Qt::Key_Minus},
    {0x6F, Qt::Key_Slash},     {0xBA, Qt::Key_Semicolon}, {0xBC, Qt::Key_Comma},  {0xBE, Qt::Key_Period},
};

}  // namespace

unsigned VirtualKey(int key)
{
  // For capital letters and digits, Qt's key codes and the virtual keys are the same ASCII values,
  // so no table is needed.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return unsigned(key);
  // F5 is four past F1 and gives 0x74; F24 gives 0x87, the upper limit that KeySequence accepts on
  // the way back.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70u + unsigned(key - Qt::Key_F1);
  for (const KeyPair& k : kKeys)
    if (k.qt == key) return k.vk;
  return 0;
}

QKeySequence KeySequence(TShortCut s)
{
  if (s == 0) return QKeySequence();
  // The low byte is the key and the modifier flags are tested on the whole value. Ctrl with 0x74
  // becomes Ctrl+F5.
  unsigned vk = s & 0xFF;
  int key = 0;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) key = int(vk);
  else if (vk >= 0x70 && vk <= 0x87) key = Qt::Key_F1 + int(vk - 0x70);
  else
    for (const KeyPair& k : kKeys)
      if (k.vk == vk) {
        key = k.qt;
        break;
      }
  // An unknown key gives an empty sequence, not a shortcut made of modifiers alone.
  if (!key) return QKeySequence();
  Qt::KeyboardModifiers mods;
  if (s & scCtrl) mods |= Qt::ControlModifier;
  if (s & scShift) mods |= Qt::ShiftModifier;
  if (s & scAlt) mods |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

QCursor CursorOf(TCursor c)
{
  switch (c) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crHourGlass: return QCursor(Qt::WaitCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

bool SetCursorShape(QWidget* w, TCursor c)
{
  if (!w) return false;
  // Unsetting lets the widget take its parent's cursor again, whereas CursorOf would pin an arrow
  // on it.
  if (c == crDefault) w->unsetCursor();
  else w->setCursor(CursorOf(c));
  return true;
}

namespace {

// Face names of the stored forms that need a CJK font.
constexpr const char* kCjkFaces[] = {"宋体",        "新宋体", "黑体",    "楷体_GB2312",
                                     "仿宋_GB2312", "SimSun", "NSimSun", "SimHei"};
// Installed families, best first: WenQuanYi also keeps PDF text extractable.
constexpr const char* kCjkFamilies[] = {"WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                        "Noto Serif CJK SC", "AR PL UMing CN"};

}  // namespace

// The font database needs a running QGuiApplication, so this must come after its creation. If none
// of the listed families is installed, nothing is registered.
void InstallFontSubstitutions()
{
  QString family = Text(QtCjkFamily());
  if (family.isEmpty()) return;
  for (const char* face : kCjkFaces) QFont::insertSubstitution(Text(face), family);
}

}  // namespace qtr

using namespace qtr;

std::string QtCjkFamily()
{
  const QStringList installed = QFontDatabase::families();
  // The order of the table decides, not that of the installed fonts. Case is ignored in the
  // comparison, and the table's spelling is returned.
  for (const char* f : kCjkFamilies)
    if (installed.contains(QString::fromLatin1(f), Qt::CaseInsensitive)) return f;
  return std::string();
}

QFont QtFont(const TFont& f)
{
  QFont q(Text(f.Name()));
  // The stored height is in pixels: negative for the character height.
  int h = f.Height() < 0 ? -f.Height() : f.Height();
  // Heights of -12 and 12 both give 12 pixels. Zero leaves Qt's default size, since setPixelSize
  // needs a positive value.
  if (h > 0) q.setPixelSize(h);
  q.setBold(f.Style().Contains(fsBold));
  q.setItalic(f.Style().Contains(fsItalic));
  q.setUnderline(f.Style().Contains(fsUnderline));
  q.setStrikeOut(f.Style().Contains(fsStrikeOut));
  return q;
}

QPixmap QtImage(const TCustomImageList* list, int index)
{
  if (!list || index < 0 || index >= list->Count()) return QPixmap();
  const TImageData& d = list->Image(index);
  int w = list->Width(), h = list->Height();
  // The copy below indexes the pixels by width and height, so a count that does not match would
  // read out of bounds. The factors are widened first so that the product cannot overflow an int.
  if (w <= 0 || h <= 0 || d.Pixels.size() != size_t(w) * size_t(h)) return QPixmap();
  bool anyAlpha = false;
  for (uint32_t p : d.Pixels)
    if (p >> 24) {
      anyAlpha = true;
      break;
    }
  // Images without any alpha are opaque pictures, not invisible ones.
  QImage img(w, h, anyAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
    // Without alpha, a stored 0x00112233 becomes 0xFF112233; with alpha, the pixel is copied
    // unchanged, so its transparent parts stay transparent.
    for (int x = 0; x < w; ++x) line[x] = d.Pixels[size_t(y) * size_t(w) + size_t(x)] | (anyAlpha ? 0u : 0xFF000000u);
  }
  return QPixmap::fromImage(img);
}

QWidget* QtNativeWidget(const TControl* control)
{
  if (!control || !control->Handle()) return nullptr;
  return static_cast<QWidget*>(control->Handle()->Native());
}

// Child widgets belong in the client widget: for a form that is its content, not the window around
// it. A control that names no separate client uses its own widget, and one without a handle gives
// null.
QWidget* QtClientWidget(const TControl* control)
{
  QWidget* w = QtNativeWidget(control);
  if (!w) return nullptr;
  QVariant v = w->property(kClientProp);
  if (v.isValid())
    if (auto* c = qobject_cast<QWidget*>(v.value<QObject*>())) return c;
  return w;
}

TControl* QtControlOf(const QWidget* widget)
{
  if (!widget) return nullptr;
  QVariant v = widget->property(kControlProp);
  // A void pointer carries no type, so whoever sets the property must store it as a TControl
  // pointer, not as a derived one. Widgets without the property give null.
  return v.isValid() ? static_cast<TControl*>(v.value<void*>()) : nullptr;
}
