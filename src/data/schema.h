#pragma once

#include <QString>

// Makes a new, empty Qorvale database file with every table. Refuses an existing file.
void CreateDatabase(const QString& path);

// True for the columns that hold a day as yyyy-MM-dd text.
bool IsDateColumn(const QString& column);
