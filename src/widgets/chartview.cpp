/*
 * Sets up a plain chart without animation and turns a right-click into a PNG export:
 * contextMenuEvent asks the Dialogs object for a file name, and savePicture writes the widget's
 * pixels there.
 */
#include "widgets/chartview.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>

#include "data/error.h"
#include "widgets/dialogs.h"

ChartView::ChartView(QWidget* parent) : QChartView(parent) {
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::NoRubberBand);
  chart()->legend()->hide();
  chart()->setAnimationOptions(QChart::NoAnimation);
}

void ChartView::savePicture(const QString& path) {
  if (!grab().save(path, "PNG"))
    throw Error(QStringLiteral("无法保存图片“%1”。").arg(QDir::toNativeSeparators(path)));
}

void ChartView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* save = menu.addAction(QStringLiteral("保存图片…"));
  // Without a Dialogs object the menu still opens, but its entry does nothing.
  if (menu.exec(event->globalPos()) != save || !dialogs_) return;
  QString path = dialogs_->saveFileName(this, QStringLiteral("保存图片"), QStringLiteral("统计图.png"),
                                        QStringLiteral("PNG 图片 (*.png)"));
  if (path.isEmpty()) return;
  // A name typed as "a" becomes "a.png", while "A.PNG" is kept unchanged.
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  savePicture(path);
}
