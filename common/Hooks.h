#pragma once
// What each program supplies to the helpers shared between the programs: its trace logger and
// its error reporter (runtime::SetReporter; the helpers report through runtime::Report). Its
// own folder is runtime::App::Path().
#include <functional>
#include <string>

namespace common {

// The program's trace logger (its own subLog). Without one, step texts go nowhere.
using Logger = std::function<void(const std::string& text)>;
void SetLogger(Logger logger);
void subLog(const std::string& text);

// MsgBox(prompt, buttons, title) → answer (OK 1, Yes 6, No 7): the forms layer's message box,
// unless a test installs its own.
using MessageBox = std::function<int(const std::string& prompt, int buttons, const std::string& title)>;
void SetMessageBox(MessageBox box);
int MsgBox(const std::string& prompt, int buttons, const std::string& title);

inline constexpr int vbOKOnly = 0;
inline constexpr int vbYesNo = 4;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbInformation = 64;

}  // namespace common
