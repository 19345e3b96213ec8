#include "app/MAIN.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStatusBar>

#include "admin/MMXX.h"
#include "admin/cw.h"
#include "admin/cz.h"
#include "admin/gdzcm.h"
#include "admin/xgjl.h"
#include "app/DL.h"
#include "app/backup.h"
#include "app/forms.h"
#include "app/wnl.h"
#include "app/yhgl.h"
#include "archives/hcx.h"
#include "archives/hgl.h"
#include "archives/rcx.h"
#include "archives/sjjc.h"
#include "archives/rgl.h"
#include "data/database.h"
#include "data/clock.h"
#include "events/bjsj.h"
#include "events/cjsb.h"
#include "widgets/busycursor.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"
#include "ui_MAIN.h"

Tmainf::Tmainf(Forms& forms, const AppContext& ctx)
    : QMainWindow(nullptr), forms(forms), ctx(ctx), ui(new Ui::Tmainf) {
  ui->setupUi(this);
  ui->Image1->setPixmap(QPixmap(QStringLiteral(":/background.jpg")));
  // Three status panels that nothing ever writes into.
  for (int width : {400, 200, 300}) {
    auto* panel = new QLabel(ui->StatusBar1);
    panel->setFixedWidth(width);
    panel->setFrameShape(QFrame::StyledPanel);
    ui->StatusBar1->addWidget(panel);
  }
  connect(ui->N2, &QAction::triggered, this, &Tmainf::N2Click);
  connect(ui->N27, &QAction::triggered, this, &Tmainf::N27Click);
  connect(ui->N3, &QAction::triggered, this, &Tmainf::N3Click);
  connect(ui->N6, &QAction::triggered, this, &Tmainf::N6Click);
  connect(ui->N7, &QAction::triggered, this, &Tmainf::N7Click);
  connect(ui->N28, &QAction::triggered, this, &Tmainf::N28Click);
  connect(ui->N8, &QAction::triggered, this, &Tmainf::N8Click);
  connect(ui->N9, &QAction::triggered, this, &Tmainf::N9Click);
  connect(ui->N13, &QAction::triggered, this, &Tmainf::N13Click);
  connect(ui->N14, &QAction::triggered, this, &Tmainf::N14Click);
  connect(ui->N15, &QAction::triggered, this, &Tmainf::N15Click);
  connect(ui->N16, &QAction::triggered, this, &Tmainf::N16Click);
  connect(ui->N21, &QAction::triggered, this, &Tmainf::N21Click);
  connect(ui->N22, &QAction::triggered, this, &Tmainf::N22Click);
  connect(ui->N18, &QAction::triggered, this, &Tmainf::N18Click);
  connect(ui->N19, &QAction::triggered, this, &Tmainf::N19Click);
  connect(ui->N29, &QAction::triggered, this, &Tmainf::N29Click);
  connect(ui->N25, &QAction::triggered, this, &Tmainf::N25Click);
  connect(ui->N26, &QAction::triggered, this, &Tmainf::N26Click);
}

Tmainf::~Tmainf() { delete ui; }

void Tmainf::N2Click() { forms.yhglf->Show(); }
void Tmainf::N27Click() { forms.czf->Show(); }

void Tmainf::N3Click() { close(); }

void Tmainf::N6Click() { forms.hglf->Show(); }
void Tmainf::N7Click() { forms.hcxf->Show(); }
void Tmainf::N28Click() { forms.sjjcf->Show(); }
void Tmainf::N8Click() { forms.rglf->Show(); }
void Tmainf::N9Click() { forms.rcxf->Show(); }

// The event windows learn their family from the caption set here, before they are shown.
void Tmainf::N13Click() {
  forms.cjsbf->setWindowTitle(QStringLiteral("创建/删除户事表"));
  forms.cjsbf->Show();
}

void Tmainf::N14Click() {
  forms.bjsjf->setWindowTitle(QStringLiteral("编辑/查询户事件"));
  forms.bjsjf->Show();
}

void Tmainf::N15Click() {
  forms.cjsbf->setWindowTitle(QStringLiteral("创建/删除人事表"));
  forms.cjsbf->Show();
}

void Tmainf::N16Click() {
  forms.bjsjf->setWindowTitle(QStringLiteral("编辑/查询人事件"));
  forms.bjsjf->Show();
}

void Tmainf::N21Click() { forms.gdzc_m->Show(); }
void Tmainf::N22Click() { forms.cwf->Show(); }

// The calendar is another program; when it cannot be started nothing is said.
void Tmainf::copyData(bool restore) {
  // On a server the register is every PC's: the backup is a snapshot of it, but a restore would replace
  // it under every PC at once, so it is not done from here.
  if (restore && ctx.db->checksLogin()) {
    ctx.dialogs->message(this, QStringLiteral("使用数据库服务器时，数据恢复会替换全村所有电脑的数据，不能在这里进行。\n"
                                              "请由服务器管理员在服务器上恢复：qorvale-admin restore 程序文件夹 --village 村代码"));
    return;
  }
  if (restore) {
    const QFileInfo saved(ctx.programDir + QStringLiteral("/backup/mysj.dw"));
    const QString when = saved.isFile() ? QStringLiteral("备份于 %1").arg(saved.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                                        : QStringLiteral("备份文件夹中没有数据库");
    if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"),
                          QStringLiteral("数据恢复将用备份（%1）替换现在的数据库、证件模板和照片。\n"
                                         "替换前的数据会保存在 backup 文件夹的“恢复前-时间”文件夹中，用它恢复可以撤销。\n确定要恢复吗？")
                              .arg(when),
                          Dialogs::Buttons::OkCancel))
      return;
  }
  // The photo folders may hold thousands of pictures: the progress shows from the first step, and every
  // window waits for the end, so that nothing is changed while the folders are copied.
  QProgressDialog progress(this);
  progress.setWindowTitle(restore ? QStringLiteral("数据恢复") : QStringLiteral("数据备份"));
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(0);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setLabelText(QStringLiteral("正在准备……"));
  progress.show();
  const BackupProgress told = [&](const QString& item, int done, int total) {
    progress.setLabelText(QStringLiteral("正在复制 %1：%2/%3 个文件").arg(item).arg(done).arg(total));
    progress.setMaximum(qMax(total, 1));
    progress.setValue(done);
  };
  CopyOutcome outcome;
  {
    BusyCursor busy;
    outcome = restore ? RestoreData(*ctx.db, ctx.programDir, ctx.clock->now(), told) : BackupData(*ctx.db, ctx.programDir, told);
  }
  progress.reset();
  if (outcome.failures.isEmpty())
    ctx.dialogs->message(this, CopyOutcomeText(restore, outcome));
  else
    ctx.dialogs->error(this, CopyOutcomeText(restore, outcome));
}

void Tmainf::N18Click() { copyData(false); }

void Tmainf::N19Click() { copyData(true); }

void Tmainf::N29Click() { forms.xgjlf->Show(); }

void Tmainf::N25Click() {
  // Where the desktop has no calendar program (always on Linux), the program's own calendar opens.
  if (!ctx.desktop->startProgram(QStringLiteral("万年历.exe"))) forms.wnlf->Show();
}

void Tmainf::N26Click() { forms.mmxxf->Show(); }

void Tmainf::closeEvent(QCloseEvent* event) {
  event->accept();
  forms.dlf->close();
}
