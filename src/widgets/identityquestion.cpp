/*
 * Runs two checks in turn and puts the first problem found into one yes/no question.
 */
#include "widgets/identityquestion.h"

#include "data/clock.h"
#include "data/identity.h"
#include "widgets/dialogs.h"

bool ConfirmIdentityNumber(QWidget* parent, const AppContext& ctx, const QString& number, const QString& sex) {
  if (number.isEmpty()) return true;
  const QDate today = ctx.clock->today();
  QString problem = IdentityProblem(number, today);
  // The sex is compared only when the number itself has passed, so there is at most one question.
  if (problem.isEmpty()) problem = IdentitySexProblem(number, sex, today);
  if (problem.isEmpty()) return true;
  return ctx.dialogs->ask(parent, QStringLiteral("请核对身份证号"),
                          QStringLiteral("%1\n\n旧证件上的号码可以照原样保存。仍要保存吗？").arg(problem), Dialogs::Buttons::YesNo);
}
