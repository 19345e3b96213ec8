#pragma once

#include <QString>

// The application's title: the caption of the login and main windows and of plain notices.
inline const QString kAppTitle = QStringLiteral("Qorvale");
