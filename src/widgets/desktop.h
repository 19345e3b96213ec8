#pragma once

#include <QString>

// Requests to the desktop: opening a finished document in the user's program for it, and starting
// another program by name. Tests record the requests instead.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual bool openDocument(const QString& path) = 0;
  virtual bool startProgram(const QString& name) = 0;
};

class SystemDesktop : public Desktop {
 public:
  bool openDocument(const QString& path) override;
  bool startProgram(const QString& name) override;
};
