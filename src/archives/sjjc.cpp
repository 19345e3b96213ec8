/*
 * Runs the register check, shows its findings in a grid and leads from a finding to the record it
 * concerns. The constructor only wires a data set to CheckRegister; the check itself runs when
 * Button1Click closes and reopens that set, which FormShow also triggers. The counts in the label,
 * the export and the click handler all read the rows of that last run, so they agree with each
 * other but not with edits made since.
 */
#include "archives/sjjc.h"

#include "archives/hgl.h"
#include "archives/rgl.h"
#include "data/checks.h"
#include "data/clock.h"
#include "data/dataset.h"
#include "data/statistics.h"
#include "exchange/toexcel.h"
#include "widgets/busycursor.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/windows.h"
#include "ui_sjjc.h"

namespace {

// The order is a contract: the rows built in the constructor follow it, the tally reads the kind
// from column 0, and the export names 户号 and 身份证号 as columns 2 and 5.
const QStringList kFields = {"类别", "社号", "户号", "人号", "姓名", "身份证号", "说明"};
const QString kTownship = QStringLiteral("乡镇汇总中不做数据检查：户号和人号只在各村之内唯一，请在各村的程序中分别检查。");

}  // namespace

Tsjjcf::Tsjjcf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tsjjcf) {
  ui->setupUi(this);
  fixSize();
  findings = new DataSet(*ctx.db, this);
  const Clock* clock = ctx.clock;
  findings->setRows(kFields, [clock](Database& db) {
    QList<QVariantList> rows;
    // A negative person number marks a finding without one and becomes a null cell, not a number.
    for (const Finding& f : CheckRegister(db, clock->today()))
      rows.append({f.kind, f.group, f.number, f.person < 0 ? QVariant() : QVariant(f.person), f.name, f.identity, f.detail});
    return rows;
  });
  ui->DBGrid1->setDataSet(findings);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setTitleSort(true);
  ui->DBGrid1->setColumns({{"类别", "类别", 100, {}, true, {}},
                           {"社号", "社号", 60, {}, false, {}},
                           {"户号", "户号", 80, {}, false, {}},
                           {"人号", "人号", 60, {}, false, Qt::AlignRight},
                           {"姓名", "姓名", 80, {}, false, {}},
                           {"身份证号", "身份证号", 160, {}, false, {}},
                           {"说明", "说明", 400, {}, false, {}}});
  connect(ui->DBGrid1, &QTableView::clicked, this, &Tsjjcf::DBGrid1CellClick);
  connect(ui->Button1, &QPushButton::clicked, this, &Tsjjcf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tsjjcf::Button2Click);
}

Tsjjcf::~Tsjjcf() { delete ui; }

void Tsjjcf::FormShow() { Button1Click(); }

// Checks the registers again and counts the faults of each kind. A township's view over its villages
// is not checked as one register: 户号 and 人号 are unique within each village only, so households of
// two villages would be taken for one.
void Tsjjcf::Button1Click() {
  if (CountsByVillage(*ctx.db, QStringLiteral("人表"))) {
    // Findings from an earlier run must not stay listed under the township message.
    findings->close();
    ui->Label1->setText(kTownship);
    ui->Button1->setEnabled(false);
    ui->Button2->setEnabled(false);
    ctx.dialogs->message(this, kTownship);
    return;
  }
  {
    BusyCursor busy;
    findings->close();
    findings->open();
  }
  QHash<QString, int> counts;
  for (int r = 0; r < findings->recordCount(); ++r) ++counts[findings->value(r, 0).toString()];
  QStringList parts;
  // Going through FindingKinds() fixes the order and keeps kinds without findings: with three
  // findings, two of the first kind and one of the second, a third kind still shows 0条.
  for (const QString& kind : FindingKinds()) parts.append(QStringLiteral("%1 %2条").arg(kind).arg(counts.value(kind)));
  ui->Label1->setText(findings->recordCount() == 0 ? QStringLiteral("没有发现问题。")
                                                   : QStringLiteral("共%1条：").arg(findings->recordCount()) + parts.join(QStringLiteral("，")));
  ui->Button2->setEnabled(findings->recordCount() > 0);
}

void Tsjjcf::Button2Click() {
  // 户号 and 身份证号 keep every digit as text cells.
  ToExcel(this, ctx, QStringLiteral("数据检查.xls"), *findings, {2, 5});
}

void Tsjjcf::DBGrid1CellClick() {
  if (findings->recordCount() == 0) return;
  const QString kind = findings->currentText(QStringLiteral("类别"));
  const QString number = findings->currentText(QStringLiteral("户号"));
  if (IsPersonFinding(kind)) {
    Trglf* persons = WindowAs<Trglf>(ctx.windows, "rglf");
    // Shown first, loaded second, so that nothing done on showing can replace the person just
    // loaded.
    persons->Show();
    persons->showPerson(number, findings->currentText(QStringLiteral("人号")).toLongLong());
  } else {
    Thglf* households = WindowAs<Thglf>(ctx.windows, "hglf");
    households->Show();
    households->showHousehold(number);
  }
}
