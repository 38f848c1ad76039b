/*
 * Runs a modal dialog that edits a copy of a sheet's paper, orientation and margins, held in the
 * widgets until the user accepts. The current values are loaded into the widgets first, then one
 * check, run at the start and again on each change, compares the paper left inside the margins
 * with kMinPrintAreaMm and switches the OK button. The page passed in is written after OK and
 * stays untouched on Cancel. Rows of the paper list and entries of the paper table share their
 * index, so both must keep the same order.
 */
#include "platform/qt/GridPageSetup.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace grid {
namespace {

// The papers a template may name, in the order the dialog offers them.
struct TPaper {
  const char* Name;
  QPageSize::PageSizeId Id;
};
constexpr TPaper kPapers[] = {{"A4", QPageSize::A4}, {"A3", QPageSize::A3}, {"Letter", QPageSize::Letter}};

QDoubleSpinBox* MarginBox(double mm)
{
  // The box has no parent yet; the caller must put it into a layout, which hands it to the dialog.
  auto* box = new QDoubleSpinBox;
  // Range and decimals come before the value, because the spin box clamps and rounds what it is
  // given: 120 becomes 100 and 12.34 becomes 12.3, and that is what OK writes back.
  box->setRange(0, 100);  // the template's range
  box->setDecimals(1);
  box->setSingleStep(1);
  box->setSuffix(QStringLiteral(" 毫米"));
  box->setValue(mm);
  return box;
}

}  // namespace

bool EditPageSetup(QWidget* parent, TPageSetup& page)
{
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("pageSetupDialog"));
  dialog.setWindowTitle(QStringLiteral("页面设置"));

  auto* paper = new QComboBox;
  paper->setObjectName(QStringLiteral("paper"));
  for (const TPaper& p : kPapers) {
    const QSizeF mm = QPageSize(p.Id).size(QPageSize::Millimeter);
    paper->addItem(QStringLiteral("%1（%2 × %3 毫米）").arg(QLatin1String(p.Name)).arg(mm.width()).arg(mm.height()),
                   QLatin1String(p.Name));
  }
  // The lookup matches the bare name kept as item data, not the visible label. A name not in the
  // table gives -1, which becomes row 0, A4.
  paper->setCurrentIndex(std::max(0, paper->findData(QString::fromStdString(page.Paper))));

  auto* portrait = new QRadioButton(QStringLiteral("纵向(&O)"));
  auto* landscape = new QRadioButton(QStringLiteral("横向(&A)"));
  portrait->setObjectName(QStringLiteral("portrait"));
  landscape->setObjectName(QStringLiteral("landscape"));
  (page.Orientation == TOrientation::Landscape ? landscape : portrait)->setChecked(true);
  auto* turn = new QHBoxLayout;
  turn->addWidget(portrait);
  turn->addWidget(landscape);
  turn->addStretch();

  QDoubleSpinBox* left = MarginBox(page.MarginLeftMm);
  QDoubleSpinBox* top = MarginBox(page.MarginTopMm);
  QDoubleSpinBox* right = MarginBox(page.MarginRightMm);
  QDoubleSpinBox* bottom = MarginBox(page.MarginBottomMm);
  left->setObjectName(QStringLiteral("marginLeft"));
  top->setObjectName(QStringLiteral("marginTop"));
  right->setObjectName(QStringLiteral("marginRight"));
  bottom->setObjectName(QStringLiteral("marginBottom"));
  auto* margins = new QGroupBox(QStringLiteral("页边距"));
  auto* marginForm = new QFormLayout(margins);
  marginForm->addRow(QStringLiteral("左(&L)："), left);
  marginForm->addRow(QStringLiteral("上(&T)："), top);
  marginForm->addRow(QStringLiteral("右(&R)："), right);
  marginForm->addRow(QStringLiteral("下(&B)："), bottom);

  auto* problem = new QLabel;
  problem->setObjectName(QStringLiteral("problem"));
  QPalette warn = problem->palette();
  warn.setColor(QPalette::WindowText, Qt::darkRed);
  problem->setPalette(warn);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("纸张(&P)："), paper);
  form->addRow(QStringLiteral("方向："), turn);
  auto* all = new QVBoxLayout(&dialog);
  all->addLayout(form);
  all->addWidget(margins);
  all->addWidget(problem);
  all->addWidget(buttons);

  // The printable area left by the margins, as the painter needs it.
  auto check = [&] {
    QSizeF mm = QPageSize(kPapers[paper->currentIndex()].Id).size(QPageSize::Millimeter);
    // A4 is 210 × 297 upright and 297 × 210 turned, so the same margins can fit one way and not
    // the other.
    if (landscape->isChecked()) mm.transpose();
    // Exactly the minimum still fits: on upright A4, 95 left and 95 right leave 20, while 95.1 and
    // 95 leave 19.9 and disable OK.
    const bool fits = mm.width() - left->value() - right->value() >= kMinPrintAreaMm &&
                      mm.height() - top->value() - bottom->value() >= kMinPrintAreaMm;
    problem->setText(fits ? QString() : QStringLiteral("页边距太大，纸上留不下表格。"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(fits);
  };
  QObject::connect(paper, &QComboBox::currentIndexChanged, &dialog, check);
  // One button is enough to watch: the two exclude each other, so choosing portrait toggles
  // landscape off.
  QObject::connect(landscape, &QRadioButton::toggled, &dialog, check);
  for (QDoubleSpinBox* box : {left, top, right, bottom})
    QObject::connect(box, &QDoubleSpinBox::valueChanged, &dialog, check);
  // The signals report changes only, so the values the dialog opens with need a check of their
  // own.
  check();

  if (dialog.exec() != QDialog::Accepted) return false;
  page.Paper = kPapers[paper->currentIndex()].Name;
  page.Orientation = landscape->isChecked() ? TOrientation::Landscape : TOrientation::Portrait;
  page.MarginLeftMm = left->value();
  page.MarginTopMm = top->value();
  page.MarginRightMm = right->value();
  page.MarginBottomMm = bottom->value();
  return true;
}

}  // namespace grid
