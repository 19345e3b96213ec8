#pragma once

#include <QString>

#include "widgets/context.h"

class QWidget;

// Before a typed identity number is saved: when it breaks the rule of identity numbers, or its sex
// disagrees with the sex given (none: not compared), says what is wrong and asks whether to keep it
// all the same (old papers exist). True when the number is sound, empty, or kept.
bool ConfirmIdentityNumber(QWidget* parent, const AppContext& ctx, const QString& number, const QString& sex = {});
