#pragma once

#include <QChartView>

class Dialogs;

// A chart of the program: a right-click offers "保存图片…", which saves the chart as it is shown as a
// PNG picture through the standard save dialog.
class ChartView : public QChartView {
  Q_OBJECT

 public:
  explicit ChartView(QWidget* parent = nullptr);

  void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  // Saves the chart as it is shown; throws Error when the file cannot be written.
  void savePicture(const QString& path);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  Dialogs* dialogs_ = nullptr;
};
