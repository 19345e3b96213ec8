#pragma once

#include <QString>

class QWidget;

// How a window reaches the other windows of the program without knowing the registry that builds
// them, which lives above the windows (app/). The context carries it.
class Windows {
 public:
  virtual ~Windows() = default;
  // A window by its instance name ("rglf", "gdzc_r", …), built if it was not yet; nullptr for an
  // unknown name.
  virtual QWidget* byName(const QString& name) const = 0;
  // Where on the screen the main window's menu bar ends; -1 while the main window is not built.
  virtual int menuBottom() const = 0;
  // The role that logged in, as the login window lists it ("管理员", "一般用户").
  virtual QString role() const = 0;
};

// A window of the registry as its own class; nullptr when it is not one.
template <typename T>
T* WindowAs(const Windows* windows, const char* name) {
  return qobject_cast<T*>(windows->byName(QString::fromLatin1(name)));
}
