/*
 * Builds the program's windows on first use and owns them until the end. Each lazy member enters
 * itself in the registry's list as it is made; its first get creates the window, and the registry
 * then names it, notes it in the building order and runs the hook. The destructor goes through
 * that order backwards.
 */
#include "app/forms.h"

#include <type_traits>

#include <QMenuBar>
#include <QWidget>

#include "admin/MMXX.h"
#include "admin/cw.h"
#include "admin/cz.h"
#include "archives/sjjc.h"
#include "admin/gdzc.h"
#include "admin/gdzccx.h"
#include "admin/gdzcm.h"
#include "admin/xgjl.h"
#include "app/DL.h"
#include "app/MAIN.h"
#include "app/wnl.h"
#include "app/yhgl.h"
#include "archives/hcx.h"
#include "archives/hgl.h"
#include "archives/llzp.h"
#include "archives/rcx.h"
#include "archives/rgl.h"
#include "events/bjsj.h"
#include "events/cjsb.h"

template <typename T>
Lazy<T>::Lazy(Forms& forms, const char* name) : LazyWindow(name), forms_(forms) {
  // Forms declares windows_ above its lazy members, so the list exists when they append
  // themselves; it must stay above them.
  forms.windows_.append(this);
}

template <typename T>
T* Lazy<T>::get() const {
  if (!window_) {
    // The login and main windows are the registry's own; the others know it only as Windows.
    if constexpr (std::is_constructible_v<T, Forms&, const AppContext&>) window_ = new T(forms_, forms_.ctx);
    else window_ = new T(forms_.ctx);
    // window_ is set by now, so a hook that reaches this window gets it instead of building a
    // second. During T's constructor it is still null, so the constructor must not ask for its own
    // window.
    forms_.built(window_, name());
  }
  return window_;
}

template <typename T>
QWidget* Lazy<T>::widget() const {
  return get();
}

// Code elsewhere sees only the declarations of get and widget, so a window added to Forms needs
// its line here to link.
template class Lazy<Tdlf>;
template class Lazy<Tmainf>;
template class Lazy<Tyhglf>;
template class Lazy<Thglf>;
template class Lazy<Trglf>;
template class Lazy<Tllzpf>;
template class Lazy<Thcxf>;
template class Lazy<Trcxf>;
template class Lazy<Tcjsbf>;
template class Lazy<Tbjsjf>;
template class Lazy<Tgdzc_r>;
template class Lazy<Tgdzc_c>;
template class Lazy<Tgdzc_m>;
template class Lazy<Tcwf>;
template class Lazy<Tmmxxf>;
template class Lazy<Tczf>;
template class Lazy<Tsjjcf>;
template class Lazy<Txgjlf>;
template class Lazy<Twnlf>;

Forms::Forms(const AppContext& context)
    : ctx([&] {
        // ctx is const, so the copy receives its registry pointer before it is stored.
        AppContext c = context;
        c.windows = this;
        return c;
      }()) {}

int Forms::menuBottom() const {
  // Asked first because -> would build the main window just to answer this.
  if (!mainf.built()) return -1;
  const QMenuBar* menu = mainf->menuBar();
  return menu->mapToGlobal(QPoint(0, menu->height())).y();
}

QString Forms::role() const { return dlf.built() ? dlf->role() : QString(); }

Forms::~Forms() {
  while (!order_.isEmpty()) delete order_.takeLast();
}

void Forms::built(QWidget* window, const char* name) {
  window->setObjectName(QString::fromLatin1(name));
  order_.append(window);
  if (hook_) hook_(window);
}

void Forms::setBuiltHook(std::function<void(QWidget*)> hook) {
  hook_ = std::move(hook);
  for (QWidget* w : order_) hook_(w);
}

QWidget* Forms::byName(const QString& name) const {
  // Names are compared without building anything; only the match is built, by widget.
  for (const LazyWindow* w : windows_)
    if (name == QLatin1String(w->name())) return w->widget();
  return nullptr;
}
