/*
 * Implements the host's MDI main window: its menu commands, status panels and the list of open
 * children in the window menu. CreateHostFrame builds the frame, fills it and makes it the main
 * form; FormCreate hooks the change of active child, which drives the window list. That list is
 * rebuilt through a posted call, so the frame can be gone when the call runs. Closures that may
 * outlive the frame therefore share the flag FAlive and test it before touching a member.
 */
#include "host/frame/HostFrame.h"

#include <algorithm>
#include <filesystem>

#include "platform/classes/ClassInfo.h"
#include "platform/classes/FormResource.h"
#include "platform/qt/QtPlatform.h"

extern const TFormResource FormResource_HostFrame;
extern const TIconResource IconResource_talvenor_host;

namespace {

constexpr TFieldInfo kFields[] = {
    T_FIELD(THostFrame, mnuHostMain),     T_FIELD(THostFrame, mitemSystem),     T_FIELD(THostFrame, mitemExit),
    T_FIELD(THostFrame, mitemReport),     T_FIELD(THostFrame, mitemOpenReport), T_FIELD(THostFrame, mitemWindow),
    T_FIELD(THostFrame, mitemCascade),    T_FIELD(THostFrame, mitemTile),       T_FIELD(THostFrame, mitemCloseChild),
    T_FIELD(THostFrame, mitemWindowLine), T_FIELD(THostFrame, mitemHelp),       T_FIELD(THostFrame, mitemAbout),
    T_FIELD(THostFrame, imgHost),         T_FIELD(THostFrame, tblHost),         T_FIELD(THostFrame, tbtnReport),
    T_FIELD(THostFrame, pnlStatus),       T_FIELD(THostFrame, pnlYear),         T_FIELD(THostFrame, pnlUser),
    T_FIELD(THostFrame, pnlDepartment),   T_FIELD(THostFrame, pnlMessage),
};

constexpr TMethodInfo kMethods[] = {
    T_METHOD(THostFrame, FormCreate),      T_METHOD(THostFrame, mitemOpenReportClick),
    T_METHOD(THostFrame, mitemExitClick),  T_METHOD(THostFrame, mitemCascadeClick),
    T_METHOD(THostFrame, mitemTileClick),  T_METHOD(THostFrame, mitemCloseChildClick),
    T_METHOD(THostFrame, mitemAboutClick),
};

// The report command's picture: a page with ruled lines, 16 x 16 ARGB.
TImageData ReportIcon()
{
  // Pixels left at 0 are transparent. The page covers x 2 to 13 and y 1 to 14; the rules fall on
  // rows 4, 7 and 10, from x 4 to 11.
  TImageData img;
  img.Pixels.assign(16 * 16, 0);
  for (int y = 1; y < 15; ++y)
    for (int x = 2; x < 14; ++x) {
      bool edge = x == 2 || x == 13 || y == 1 || y == 14;
      bool rule = y > 3 && y < 13 && y % 3 == 1 && x > 3 && x < 12;
      img.Pixels[size_t(y * 16 + x)] = edge ? 0xFF30507Au : rule ? 0xFF2F7FD0u : 0xFFFFFFFFu;
    }
  return img;
}

}  // namespace

// Being constinit, this is set up before any code runs, so no other static initialiser can see it
// half made.
constinit const TClassInfo THostFrame::ClassInfo_ =
    ComponentClass<THostFrame>("THostFrame", {}, kFields, kMethods, &FormResource_HostFrame);

// Each closure holds its own share of the flag, so it can still be read after the frame is
// destroyed.
THostFrame::~THostFrame() { *FAlive = false; }

void THostFrame::FormCreate(TObject*)
{
  Icon()->LoadFromResource(IconResource_talvenor_host);
  imgHost->Add(ReportIcon());
  OnActiveMDIChildChange = [this](TCustomForm*, TCustomForm*) {
    // Deferred: the change may come from a click on a window-list item,
    // which must not be freed under its own click.
    if (FListPending) return;
    // Several changes before the posted call runs lead to a single rebuild. The flag is cleared
    // ahead of the rebuild, so a change arriving during it posts a new one.
    FListPending = true;
    std::shared_ptr<bool> alive = FAlive;
    Application->Post([this, alive] {
      if (!*alive) return;
      FListPending = false;
      UpdateWindowList();
    });
  };
}

void THostFrame::UpdateWindowList()
{
  if (IsDestroying()) return;
  // One rebuild of the menu bar for the whole list.
  TMenu* menu = mitemWindow->GetParentMenu();
  // A guard object, so that EndUpdate matches BeginUpdate even if building an item throws; a null
  // menu skips both.
  struct TUpdate {
    TMenu* m;
    ~TUpdate()
    {
      if (m) m->EndUpdate();
    }
  } update{menu};
  if (menu) menu->BeginUpdate();
  // The old items are freed, not just hidden, and the vector is emptied so that the next rebuild
  // cannot free them twice.
  for (TMenuItem* item : FWindowItems) TObject::Free(item);
  FWindowItems.clear();
  mitemWindowLine->SetVisible(MDIChildCount() > 0);
  // In the order the children were opened, as the original lists them.
  std::vector<TCustomForm*> children;
  // MDIChildren is walked from its last index: of three children, index 2 gets number 1 and index
  // 0 gets number 3.
  for (int i = MDIChildCount() - 1; i >= 0; --i) children.push_back(MDIChildren(i));
  for (size_t i = 0; i < children.size(); ++i) {
    TCustomForm* child = children[i];
    auto* item = Create<TMenuItem>(this);
    // The ampersand makes the digit the item's access key.
    item->SetCaption("&" + std::to_string(i + 1) + " " + child->Caption());
    item->SetChecked(child == ActiveMDIChild());
    std::shared_ptr<bool> alive = FAlive;
    // CHILD may dangle by now, so it is only compared with the living children and used once it is
    // found among them. The flag is tested first in the loop condition, before MDIChildCount reads
    // the frame.
    item->OnClick = [this, alive, child](TObject*) {
      // The child may have gone since the list was made.
      for (int k = 0; *alive && k < MDIChildCount(); ++k)
        if (MDIChildren(k) == child) {
          child->Show();
          return;
        }
    };
    mitemWindow->Add(item);
    FWindowItems.push_back(item);
  }
}

void THostFrame::SetInfo(const THostFrameInfo& info)
{
  // An empty title keeps the caption the frame already has.
  if (!info.title.empty()) SetCaption(info.title);
  pnlYear->SetCaption(" 预算年度：" + std::to_string(info.budgetYear));
  pnlUser->SetCaption(" 用户：" + info.userName);
  pnlDepartment->SetCaption(" 单位：" + info.department);
}

// A file name takes precedence over the queue, and a job number is shown only when it is above 0.
// For /home/a/out.pdf the panel names out.pdf first and then /home/a in brackets; a bare file name
// gets no brackets.
void THostFrame::ShowPrinted(const std::string& file, const std::string& queue, int job)
{
  std::string text;
  // The file's name first: a long folder is what the panel cuts.
  if (!file.empty()) {
    const std::filesystem::path path(file);
    text = " 已打印到文件 " + path.filename().string();
    if (path.has_parent_path()) text += "（" + path.parent_path().string() + "）";
  } else if (job > 0) text = " 已送打印机 " + queue + "，作业号 " + std::to_string(job);
  else text = " 已送打印机 " + queue;
  pnlMessage->SetCaption(text);
}

void THostFrame::ShowExported(const std::string& file)
{
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(file, ec);
  // If no absolute path can be formed, the name is shown as it was given.
  if (ec) path = file;
  std::string text = " 已导出到文件 " + path.filename().string();
  if (path.has_parent_path()) text += "（" + path.parent_path().string() + "）";
  pnlMessage->SetCaption(text);
}

void THostFrame::mitemOpenReportClick(TObject*)
{
  // Calling an empty std::function would throw, so without a handler the command does nothing.
  if (OpenReport) OpenReport();
}

void THostFrame::mitemExitClick(TObject*) { Close(); }
void THostFrame::mitemCascadeClick(TObject*) { QtArrangeMDIChildren(this, false); }
void THostFrame::mitemTileClick(TObject*) { QtArrangeMDIChildren(this, true); }

void THostFrame::mitemCloseChildClick(TObject*)
{
  if (TCustomForm* child = ActiveMDIChild()) child->Close();
}

void THostFrame::mitemAboutClick(TObject*)
{
  // TALVENOR_VERSION must be a string literal, since it is joined to its neighbours at compile
  // time.
  Application->MessageBox(Caption() + "\n支付范围划分建议表汇总打印\n版本 " TALVENOR_VERSION, "关于",
                          MB_OK | MB_ICONINFORMATION);
}

// The frame is created with Application as its owner, so the returned pointer is for use, not for
// deleting. OpenReport is set only after creation and is not yet available while the frame is
// being constructed.
THostFrame* CreateHostFrame(const THostFrameInfo& info, std::function<void()> openReport)
{
  auto* frame = Create<THostFrame>(Application);
  frame->OpenReport = std::move(openReport);
  frame->SetInfo(info);
  // The frame takes the screen's available area, whatever its size: the
  // stored size would leave a band beside it on a large screen.
  int left, top, width, height;
  // When the work area cannot be had, the frame keeps its stored bounds.
  if (QtScreenWorkArea(left, top, width, height)) frame->SetBounds(left, top, width, height);
  Application->SetMainForm(frame);
  return frame;
}
