#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

// The one exception type of the program. A command that fails in a way it did not expect throws it
// with the text to show; the application object catches it and shows the text in the standard error
// box, and the window that raised it stays open.
class Error : public std::exception {
 public:
  explicit Error(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
  const QString& text() const { return text_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString text_;
  QByteArray utf8_;
};

// A write whose outcome is not known: the line to the server broke after it was sent, so it may or may
// not have been stored. It is never sent again; the clerk is told to look, and the window reads its data
// again.
class UnknownOutcome : public Error {
 public:
  UnknownOutcome() : Error(QStringLiteral("连接中断，无法确定是否已保存，请刷新后核对。")) {}
};
