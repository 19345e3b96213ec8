#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include "app/ccsy.h"
#include "data/clock.h"
#include "testsupport.h"
#include "widgets/form.h"

namespace {

// What a person sees as one control; the parts inside it (a box's line edit, a grid's headers) are its own.
bool isControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QGroupBox*>(w) || w->inherits("QChartView") || w->inherits("DateBox");
}

bool insideControl(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (isControl(p) && !qobject_cast<const QGroupBox*>(p)) return true;
  return false;
}

QString describe(const QWidget* w, const QRect& r) {
  return QStringLiteral("%1 (%2 %3,%4 %5×%6)")
      .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
      .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The faults of one window as shown: controls outside the window or cut by their container, controls that
// overlap, captions wider than their control.
QStringList layoutFaults(QWidget* window) {
  QStringList faults;
  QList<std::pair<QWidget*, QRect>> controls;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !isControl(w) || insideControl(w, window)) continue;
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(r)) faults << QStringLiteral("outside the window: ") + describe(w, r);
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
      const QRect inParent(w->mapTo(p, QPoint(0, 0)), w->size());
      if (!p->rect().contains(inParent)) faults << QStringLiteral("cut by %1: ").arg(p->objectName()) + describe(w, r);
    }
    // A caption that does not fit shows cut short. A push button's hint holds a minimum width of the
    // style's, so its text is measured instead.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      if (button->fontMetrics().horizontalAdvance(button->text()) + icon + 8 > button->width())
        faults << QStringLiteral("caption cut: ") + describe(w, r);
    } else if (qobject_cast<QAbstractButton*>(w) || (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->wordWrap() &&
                                                      static_cast<QLabel*>(w)->pixmap().isNull())) {
      if (w->sizeHint().width() > w->width()) faults << QStringLiteral("caption cut: ") + describe(w, r);
    }
    controls.append({w, r});
  }
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j) {
      const auto& [a, ra] = controls.at(i);
      const auto& [b, rb] = controls.at(j);
      // A group box holds its controls: it overlaps only what is not inside it.
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      // A group box frames the controls laid wholly inside it, whether or not they are its children.
      if ((qobject_cast<QGroupBox*>(a) && ra.contains(rb)) || (qobject_cast<QGroupBox*>(b) && rb.contains(ra))) continue;
      if (ra.intersects(rb)) faults << QStringLiteral("overlap: ") + describe(a, ra) + QStringLiteral(" ~ ") + describe(b, rb);
    }
  return faults;
}

}  // namespace

class TestLayout : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every window at its real size, with the Chinese font the program shows its texts in: each control
  // lies wholly inside the window, none overlaps another, no caption is cut.
  void everyControlShowsWhole() {
    bool cjk = false;
    for (const QString& family : QFontDatabase::families()) cjk = cjk || family.contains(QStringLiteral("CJK"));
    QVERIFY2(cjk, "the Noto CJK font is not installed");
    TestEnv env;
    QVERIFY(env.login());
    QStringList faults;
    for (const char* name : {"dlf", "yhglf", "hglf", "rglf", "llzpf", "hcxf", "rcxf", "cjsbf", "bjsjf", "gdzc_r",
                             "gdzc_c", "gdzc_m", "cwf", "mmxxf", "czf", "wnlf", "sjjcf", "xgjlf"}) {
      QWidget* w = env.forms->byName(QString::fromLatin1(name));
      if (auto* form = qobject_cast<Form*>(w)) form->Show();
      else w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w));
      for (const QString& f : layoutFaults(w)) faults << QString::fromLatin1(name) + QStringLiteral(": ") + f;
      w->hide();
    }
    // The first-run window, each of its pages.
    ScriptedDialogs dialogs;
    Clock clock;
    Tccsyf first(env.dir(), &dialogs, &clock);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    auto* pages = first.findChild<QTabWidget*>("PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
      QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(i).center());
      QCOMPARE(pages->currentIndex(), i);
      for (const QString& f : layoutFaults(&first)) faults << QStringLiteral("ccsy page %1: ").arg(i + 1) + f;
    }
    for (const QString& f : faults) qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), "controls that do not show whole (listed above)");
  }
};

QORVALE_TEST_MAIN(TestLayout)
#include "test_layout.moc"
