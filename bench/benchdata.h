#pragma once

#include <QString>

class Database;

// Fills a new database at `path` with a township-sized register: `households` households and
// `persons` persons spread over them, every column filled as the windows fill it.
void MakeRegister(const QString& path, int households, int persons);

// The process's peak memory so far, in MB.
double PeakMegabytes();
