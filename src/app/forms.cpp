#include "app/forms.h"

#include <QWidget>

#include "admin/MMXX.h"
#include "admin/cw.h"
#include "admin/cz.h"
#include "admin/gdzc.h"
#include "admin/gdzccx.h"
#include "admin/gdzcm.h"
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
T* Lazy<T>::get() const {
  if (!window_) {
    window_ = new T(forms_, forms_.ctx);
    forms_.built(window_, name_);
  }
  return window_;
}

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
template class Lazy<Twnlf>;

Forms::Forms(const AppContext& context) : ctx(context) {}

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
  const std::pair<const char*, std::function<QWidget*()>> windows[] = {
      {dlf.name(), [this] { return static_cast<QWidget*>(dlf.get()); }},
      {mainf.name(), [this] { return static_cast<QWidget*>(mainf.get()); }},
      {yhglf.name(), [this] { return static_cast<QWidget*>(yhglf.get()); }},
      {hglf.name(), [this] { return static_cast<QWidget*>(hglf.get()); }},
      {rglf.name(), [this] { return static_cast<QWidget*>(rglf.get()); }},
      {llzpf.name(), [this] { return static_cast<QWidget*>(llzpf.get()); }},
      {hcxf.name(), [this] { return static_cast<QWidget*>(hcxf.get()); }},
      {rcxf.name(), [this] { return static_cast<QWidget*>(rcxf.get()); }},
      {cjsbf.name(), [this] { return static_cast<QWidget*>(cjsbf.get()); }},
      {bjsjf.name(), [this] { return static_cast<QWidget*>(bjsjf.get()); }},
      {gdzc_r.name(), [this] { return static_cast<QWidget*>(gdzc_r.get()); }},
      {gdzc_c.name(), [this] { return static_cast<QWidget*>(gdzc_c.get()); }},
      {gdzc_m.name(), [this] { return static_cast<QWidget*>(gdzc_m.get()); }},
      {cwf.name(), [this] { return static_cast<QWidget*>(cwf.get()); }},
      {mmxxf.name(), [this] { return static_cast<QWidget*>(mmxxf.get()); }},
      {czf.name(), [this] { return static_cast<QWidget*>(czf.get()); }},
      {wnlf.name(), [this] { return static_cast<QWidget*>(wnlf.get()); }},
  };
  for (const auto& [n, build] : windows)
    if (name == QLatin1String(n)) return build();
  return nullptr;
}
