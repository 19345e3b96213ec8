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

namespace {

template <typename T>
T* make(T*& slot, Forms& forms, const AppContext& ctx, QList<QWidget*>& order, const char* name) {
  slot = new T(forms, ctx);
  slot->setObjectName(QString::fromLatin1(name));
  order.append(slot);
  return slot;
}

}  // namespace

Forms::Forms(const AppContext& context) : ctx(context) {
  make(dlf, *this, ctx, order_, "dlf");
  make(mainf, *this, ctx, order_, "mainf");
  make(yhglf, *this, ctx, order_, "yhglf");
  make(hglf, *this, ctx, order_, "hglf");
  make(rglf, *this, ctx, order_, "rglf");
  make(llzpf, *this, ctx, order_, "llzpf");
  make(hcxf, *this, ctx, order_, "hcxf");
  make(rcxf, *this, ctx, order_, "rcxf");
  make(cjsbf, *this, ctx, order_, "cjsbf");
  make(bjsjf, *this, ctx, order_, "bjsjf");
  make(gdzc_r, *this, ctx, order_, "gdzc_r");
  make(gdzc_c, *this, ctx, order_, "gdzc_c");
  make(gdzc_m, *this, ctx, order_, "gdzc_m");
  make(cwf, *this, ctx, order_, "cwf");
  make(mmxxf, *this, ctx, order_, "mmxxf");
  make(czf, *this, ctx, order_, "czf");
  make(wnlf, *this, ctx, order_, "wnlf");
}

Forms::~Forms() {
  while (!order_.isEmpty()) delete order_.takeLast();
}

QWidget* Forms::byName(const QString& name) const {
  for (QWidget* w : order_)
    if (w->objectName() == name) return w;
  return nullptr;
}
