/*
 * Holds the logger and message box shared by the whole process, both guarded by one mutex. A call
 * copies the function under the lock and runs the copy after releasing it, so a hook may itself
 * log, show a box or install another hook without deadlock.
 */
#include "common/Hooks.h"

#include <mutex>

#include "forms/MsgBox.h"

namespace common {

namespace {
std::mutex gMutex;
Logger gLogger;
MessageBox gBox;

// The box used while no test installed one.
MessageBox DefaultMessageBox() {
  return [](const std::string& prompt, int buttons, const std::string& title) {
    return forms::MsgBox(prompt, buttons, title);
  };
}
}  // namespace

void SetLogger(Logger logger) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLogger = std::move(logger);
}

void subLog(const std::string& text) {
  Logger logger;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    logger = gLogger;
  }
  if (logger) logger(text);
}

void SetMessageBox(MessageBox box) {
  std::lock_guard<std::mutex> lock(gMutex);
  gBox = std::move(box);
}

int MsgBox(const std::string& prompt, int buttons, const std::string& title) {
  MessageBox box;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    box = gBox ? gBox : DefaultMessageBox();
  }
  return box ? box(prompt, buttons, title) : 1;
}

}  // namespace common
