#include "widgets/grouplist.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

#include "data/groups.h"
#include "widgets/picklist.h"

namespace {

class GroupListRefill : public QObject {
 public:
  GroupListRefill(QComboBox* list, Database& db) : QObject(list), list_(list), db_(db) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only when the user enters the box: a press of the mouse on it (which opens its list, also when
    // the box has the focus already), Tab or a shortcut. The focus that comes back from its own
    // drop-down or from another window must not take away the item just chosen.
    if (event->type() == QEvent::MouseButtonPress) {
      RefillGroupList(list_, db_);
    } else if (event->type() == QEvent::FocusIn) {
      switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
          RefillGroupList(list_, db_);
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QComboBox* list_;
  Database& db_;
};

}  // namespace

void RefillGroupList(QComboBox* list, Database& db) {
  list->clear();
  const QStringList names = GroupNames(db);
  list->addItem(QStringLiteral("全部"));
  for (const QString& name : names)
    if (list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) list->addItem(name);
  list->setCurrentIndex(0);
}

void AttachGroupList(QComboBox* list, Database& db) {
  auto* refill = new GroupListRefill(list, db);
  list->installEventFilter(refill);
  if (list->lineEdit()) list->lineEdit()->installEventFilter(refill);
}

QString ChosenGroup(const QComboBox* list) {
  const QString group = list->currentText().trimmed();
  return group == QStringLiteral("全部") ? QString() : group;
}

void MakeGroupList(QComboBox* list, Database& db) {
  QStringList groups = {QStringLiteral("全部")};
  for (int i = 1; i <= 19; ++i) groups.append(QString::number(i));
  MakePickList(list, groups);
  SetPickText(list, QStringLiteral("全部"));
  AttachGroupList(list, db);
}
