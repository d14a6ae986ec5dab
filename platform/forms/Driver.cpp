/*
 * Operates forms the way a person would, from direct calls or one-line text commands, and draws
 * forms as text. Execute splits a command into words, finds the form and control, and calls the
 * matching action, which checks that the control can be reached, moves the focus and raises the
 * event. What the driver refuses is thrown as DriverError, while run-time errors from event code
 * are recorded and do not reach the caller. Queued actions and held message boxes live in one
 * state shared by the whole process; a held box waits there until AnswerBox passes an answer to
 * its reply.
 */
#include "forms/Driver.h"

#include <deque>
#include <sstream>

#include "loop/Loop.h"
#include "runtime/Utf8.h"

namespace forms {

namespace {
// Pairs what HeldBoxes shows to callers with the callback that stays private here.
struct Held {
  driver::HeldBox held;
  std::function<void(int)> reply;
};
struct DriverState {
  std::deque<std::function<void()>> queue;
  std::vector<Held> boxes;
  // Starts at 1 because AnswerBox takes id 0 to mean the newest box.
  int nextBox = 1;
};
// Built on first use, so code that runs during static initialisation can call it too.
DriverState& D() {
  static DriverState d;
  return d;
}

// Names a control for error messages and drawings; an element of a control array gets its index,
// as in "Name(2)", and a negative index means it is not in an array.
std::string Who(const Control& c) {
  std::string s = c.Kind() + " " + c.Name();
  if (c.ArrayIndex() >= 0) s.append(1, '(').append(std::to_string(c.ArrayIndex())).append(1, ')');
  return s;
}

// What a user can reach: shown, enabled, on the modal form when one is open.
void CheckReachable(const ControlPtr& c) {
  // The order decides which reason the caller reads: an unloaded control is reported as unloaded,
  // not as hidden or disabled.
  if (!c) throw DriverError("no control");
  if (!c->Alive()) throw DriverError(Who(*c) + " was unloaded");
  if (!c->Shown()) throw DriverError(Who(*c) + " is not shown");
  if (!c->Usable()) throw DriverError(Who(*c) + " is disabled");
  auto modal = ModalForm();
  if (modal && c->Parent() != modal)
    throw DriverError(Who(*c) + " is behind the modal form " + modal->Name());
}

// Runs an event-raising step as input from the loop: run-time errors are recorded.
template <class F>
void AsInput(F&& f) {
  // Cleared before, so the event code does not see an old error, and again afterwards, so none of
  // its own stays behind.
  runtime::Err().Clear();
  try {
    f();
  } catch (const runtime::Error& e) {
    RecordUnhandled(e);
  }
  runtime::Err().Clear();
}

void Focus(const ControlPtr& c) {
  AsInput([&] { c->SetFocus(); });
}

// Runs one action per call. It is taken off the queue before it runs, because an action that opens
// a modal form keeps the loop going inside it, and the same action would otherwise be started
// again.
bool RunQueued() {
  auto& q = D().queue;
  if (q.empty()) return false;
  auto action = std::move(q.front());
  q.pop_front();
  action();
  return true;
}
}  // namespace

namespace driver {

std::vector<FormPtr> ShownForms() {
  std::vector<FormPtr> out;
  for (auto& f : LoadedForms())
    if (f->Visible()) out.push_back(f);
  return out;
}

// Exact matches go first over all shown forms, then beginnings of captions. With the captions
// "Inbox - Mail" and "Inbox", asking for "Inbox" gives the second even if the first was loaded
// earlier. Names ignore case, captions do not.
FormPtr FindForm(std::string_view nameOrCaption) {
  auto forms = ShownForms();
  for (auto& f : forms)
    if (runtime::FoldCase(f->Name()) == runtime::FoldCase(nameOrCaption) || f->Caption() == nameOrCaption)
      return f;
  for (auto& f : forms)
    if (!nameOrCaption.empty() && f->Caption().compare(0, nameOrCaption.size(), nameOrCaption) == 0)
      return f;
  throw DriverError("no shown form \"" + std::string(nameOrCaption) + "\"");
}

// Controls directly on the form win over those inside a UserControl, which are searched one level
// deep. ControlArg passes index -1 when the command gives none.
ControlPtr Find(const FormPtr& form, std::string_view name, int index) {
  if (!form || !form->Loaded()) throw DriverError("the form is not loaded");
  if (auto c = form->FindControl(name, index)) return c;
  for (auto& c : form->Controls().Snapshot())
    if (auto page = std::dynamic_pointer_cast<UserControl>(c))
      if (auto inner = page->Controls().Find(name, index)) return inner;
  throw DriverError("no control " + std::string(name) + " on " + form->Name());
}

void Click(const ControlPtr& c) {
  CheckReachable(c);
  Focus(c);
  // Moving the focus runs event code that may unload the control; the click then ends quietly.
  if (!c->Alive()) return;
  if (auto b = std::dynamic_pointer_cast<CommandButton>(c)) return AsInput([&] { b->Click(); });
  if (auto b = std::dynamic_pointer_cast<ButtonPlus>(c)) return AsInput([&] { b->Click(); });
  // A checked box becomes unchecked; a box in another state becomes checked.
  if (auto k = std::dynamic_pointer_cast<CheckBox>(c))
    return AsInput([&] { k->Value(k->Value() == vbChecked ? vbUnchecked : vbChecked); });
  if (auto l = std::dynamic_pointer_cast<forms::Label>(c)) return AsInput([&] { l->Click(); });
  if (auto p = std::dynamic_pointer_cast<PictureBox>(c)) return AsInput([&] { p->Click(); });
  if (auto i = std::dynamic_pointer_cast<Image>(c)) return AsInput([&] { i->Click(); });
  throw DriverError(Who(*c) + " cannot be clicked");
}

// Enters the text one character at a time at the end of what is there, so change events run per
// character as with real typing. KeyPress is raised for text boxes but not for the two combo
// kinds.
void Type(const ControlPtr& c, std::string_view text, bool replace) {
  CheckReachable(c);
  Focus(c);
  auto t = std::dynamic_pointer_cast<TextBox>(c);
  auto ic = std::dynamic_pointer_cast<ImageCombo>(c);
  auto cb = std::dynamic_pointer_cast<ComboBox>(c);
  if (t && t->Locked()) throw DriverError(Who(*c) + " is read-only");
  if (ic && ic->Locked()) throw DriverError(Who(*c) + " is read-only");
  if (cb && cb->Style() == vbComboDropdownList) throw DriverError(Who(*c) + " takes no typing");
  if (!t && !ic && !cb) throw DriverError(Who(*c) + " takes no typing");
  auto current = [&]() -> std::string { return t ? t->Text() : ic ? ic->Text() : cb->Text(); };
  auto set = [&](std::string v) {
    if (t) t->Text(std::move(v));
    else if (ic) ic->Text(std::move(v));
    else cb->Text(std::move(v));
  };
  if (replace) AsInput([&] { set(""); });
  for (char32_t ch : runtime::ToU32(text)) {
    // Event code for the previous character may have unloaded the control, and the rest of the
    // text is then dropped.
    if (!c->Alive()) return;
    int key = static_cast<int>(ch);
    if (t) AsInput([&] { t->KeyPress(key); });
    // The key as it stands after KeyPress decides what is entered: 0 enters nothing, 8 removes a
    // character, and another value is added as that character.
    if (key == 0) continue;
    // Read again for each character, since event code may have changed the text in between.
    std::string next = current();
    if (key == 8) {  // backspace
      // Goes through code points, so one backspace removes a whole character and not one byte of
      // its UTF-8 form.
      auto u = runtime::ToU32(next);
      if (!u.empty()) u.pop_back();
      next = runtime::FromU32(u);
    } else {
      // Length is counted in code points, and 0 sets no limit. With a limit of 3, typing "abcde"
      // into an empty box leaves "abc", though KeyPress is still raised for d and e.
      if (t && t->MaxLength() > 0 &&
          static_cast<long>(runtime::ToU32(next).size()) >= t->MaxLength())
        continue;  // the box is full
      runtime::AppendUtf8(next, static_cast<char32_t>(key));
    }
    AsInput([&] { set(next); });
  }
}

// Looks for the first entry whose text, or key where entries have one, matches exactly, and leaves
// the selecting to PickIndex.
void Pick(const ControlPtr& c, std::string_view text) {
  CheckReachable(c);
  if (auto l = std::dynamic_pointer_cast<ListControl>(c)) {
    for (int i = 0; i < static_cast<int>(l->Items().size()); ++i)
      if (l->Items()[static_cast<std::size_t>(i)] == text) return PickIndex(c, i);
  } else if (auto ic = std::dynamic_pointer_cast<ImageCombo>(c)) {
    for (auto& item : ic->Items())
      if (item->Text() == text || item->Key() == text) return PickIndex(c, item->Index());
  } else if (auto lv = std::dynamic_pointer_cast<ListView>(c)) {
    for (auto& item : lv->Items())
      if (item->Text() == text || item->Key() == text) return PickIndex(c, item->Index());
  } else {
    throw DriverError(Who(*c) + " has no entries");
  }
  throw DriverError(Who(*c) + " has no entry \"" + std::string(text) + "\"");
}

// The index base depends on the control: with three entries a list takes 0 to 2, an image combo or
// list view 1 to 3.
void PickIndex(const ControlPtr& c, int index) {
  CheckReachable(c);
  Focus(c);
  if (!c->Alive()) return;
  if (auto l = std::dynamic_pointer_cast<ListControl>(c)) {
    if (index < 0 || index >= l->ListCount()) throw DriverError(Who(*c) + ": no entry " + std::to_string(index));
    return AsInput([&] { l->ListIndex(index); });
  }
  if (auto ic = std::dynamic_pointer_cast<ImageCombo>(c)) {
    if (index < 1 || index > ic->Count()) throw DriverError(Who(*c) + ": no entry " + std::to_string(index));
    auto item = ic->Item(index);
    return AsInput([&] { ic->SelectedItem(item); });
  }
  if (auto lv = std::dynamic_pointer_cast<ListView>(c)) {
    if (index < 1 || index > lv->Count()) throw DriverError(Who(*c) + ": no entry " + std::to_string(index));
    auto item = lv->Item(index);
    // Selected before the event, so an ItemClick handler already finds the new selection.
    lv->SelectedItem(item);
    return AsInput([&] { lv->ItemClick(item); });
  }
  throw DriverError(Who(*c) + " has no entries");
}

void Tick(const ControlPtr& c, bool checked) {
  auto k = std::dynamic_pointer_cast<CheckBox>(c);
  if (!k) throw DriverError("not a check box");
  CheckReachable(c);
  Focus(c);
  // Already in the wanted state, so no value is set; Click would toggle it instead.
  if ((k->Value() == vbChecked) == checked) return;
  AsInput([&] { k->Value(checked ? vbChecked : vbUnchecked); });
}

void Scroll(const ControlPtr& c, int value) {
  auto s = std::dynamic_pointer_cast<ScrollBar>(c);
  if (!s) throw DriverError("not a scroll bar");
  CheckReachable(c);
  // Min may be larger than Max, and std::clamp needs its bounds in order. With Min 100 and Max 0,
  // a value of 150 becomes 100.
  int lo = std::min(s->Min(), s->Max()), hi = std::max(s->Min(), s->Max());
  AsInput([&] { s->Value(std::clamp(value, lo, hi)); });
}

void CheckItem(const ControlPtr& c, std::string_view text, bool checked) {
  auto lv = std::dynamic_pointer_cast<ListView>(c);
  if (!lv || !lv->Checkboxes()) throw DriverError("not a list view with check boxes");
  CheckReachable(c);
  for (auto& item : lv->Items())
    if (item->Text() == text || item->Key() == text) {
      if (item->Checked() == checked) return;
      // The mark is set before ItemCheck is raised, so a handler reads the new state. An item
      // already in the wanted state raises nothing.
      item->Checked(checked);
      return AsInput([&] { lv->ItemCheck(item); });
    }
  throw DriverError(Who(*c) + " has no entry \"" + std::string(text) + "\"");
}

// Refuses what a person could not do either: closing a form that is not shown, is behind a modal
// one or has no close box.
void Close(const FormPtr& form) {
  if (!form || !form->Loaded() || !form->Visible()) throw DriverError("the form is not shown");
  auto modal = ModalForm();
  if (modal && modal != form) throw DriverError(form->Name() + " is behind the modal form " + modal->Name());
  if (!form->ControlBox()) throw DriverError(form->Name() + " has no close box");
  AsInput([&] { form->CloseBox(); });
}

namespace {
// Takes the first button with the flag that is shown and usable, and presses it through Click, so
// the modal check and the focus change apply here as well.
void PressButton(const FormPtr& form, bool cancel) {
  if (!form || !form->Loaded()) throw DriverError("the form is not loaded");
  for (auto& c : form->Controls().Snapshot())
    if (auto b = std::dynamic_pointer_cast<CommandButton>(c))
      if ((cancel ? b->Cancel() : b->Default()) && b->Shown() && b->Usable()) return Click(c);
  throw DriverError(form->Name() + std::string(cancel ? " has no Cancel button" : " has no Default button"));
}
}  // namespace
void Escape(const FormPtr& form) { PressButton(form, true); }
void Enter(const FormPtr& form) { PressButton(form, false); }

// The hook is set on each call because it belongs to the loop that is current at that moment.
void Queue(std::function<void()> action) {
  D().queue.push_back(std::move(action));
  loop::Current().SetIdleHook(RunQueued);
}
std::size_t QueuedActions() { return D().queue.size(); }
void ClearQueue() { D().queue.clear(); }

// Keeps the box until AnswerBox finds it by the returned id. Ids are counted up and not given out
// twice, so an old id cannot hit a newer box.
int HoldBox(const MessageBox& box, std::function<void(int)> reply, std::string from) {
  int id = D().nextBox++;
  D().boxes.push_back(Held{HeldBox{id, box, std::move(from)}, std::move(reply)});
  return id;
}

std::vector<HeldBox> HeldBoxes() {
  std::vector<HeldBox> out;
  for (auto& h : D().boxes) out.push_back(h.held);
  return out;
}

// Id 0 means the box held last. False means there is no such box or it does not offer the answer;
// in the second case it stays held and can be answered again.
bool AnswerBox(int answer, int id) {
  auto& boxes = D().boxes;
  auto it = boxes.end();
  if (id == 0 && !boxes.empty()) it = std::prev(boxes.end());
  for (auto i = boxes.begin(); id != 0 && i != boxes.end(); ++i)
    if (i->held.id == id) it = i;
  if (it == boxes.end() || !it->held.box.Offers(answer)) return false;
  // The box is removed before the reply runs, because the reply may hold or answer other boxes and
  // so change the list under the iterator.
  auto reply = std::move(it->reply);
  boxes.erase(it);
  if (reply) reply(answer);
  return true;
}

// Drops the replies uncalled, so whoever waits for one of these boxes gets no answer from it.
void ClearHeldBoxes() { D().boxes.clear(); }

// Quotes keep blanks inside a word and may start in the middle of one: ab"c d"e is the single word
// "abc de". There is no escape for a quote itself. The flag any tells an empty quoted word, which
// counts, from a mere run of blanks, which does not.
std::vector<std::string> SplitCommand(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (quoted) throw DriverError("unbalanced quotes");
  if (any) words.push_back(word);
  return words;
}

namespace {
ControlPtr ControlArg(const FormPtr& form, const std::string& word) {
  auto open = word.find('(');
  if (open != std::string::npos && word.back() == ')') {
    int index = 0;
    try {
      // For "opt(12)" the bracket is at 3 and the size is 7, so two characters from position 4 are
      // read, giving 12.
      index = std::stoi(word.substr(open + 1, word.size() - open - 2));
    } catch (const std::exception&) {
      throw DriverError("bad control index in " + word);
    }
    return Find(form, word.substr(0, open), index);
  }
  return Find(form, word, -1);
}
}  // namespace

// Query verbs return text, actions return an empty string, and problems come as DriverError. An
// empty command does nothing.
std::string Execute(std::string_view command) {
  auto w = SplitCommand(command);
  if (w.empty()) return {};
  const std::string& verb = w[0];
  // The count includes the verb itself, so "click <form> <control>" needs 3.
  auto need = [&](std::size_t n, const char* usage) {
    if (w.size() != n) throw DriverError(std::string("usage: ") + usage);
  };
  if (verb == "forms") {
    need(1, "forms");
    std::string out;
    for (auto& f : ShownForms())
      out += f->Name() + " \"" + f->Caption() + "\"" + (f->Modal() ? " modal" : "") + "\n";
    return out;
  }
  if (verb == "boxes") {
    need(1, "boxes");
    std::string out;
    for (auto& h : HeldBoxes()) {
      out += std::to_string(h.id) + (h.from.empty() ? "" : " (" + h.from + ")") + "\n";
      out += RenderBox(h.box);
    }
    return out;
  }
  if (verb == "answer") {
    if (w.size() != 2 && w.size() != 3) throw DriverError("usage: answer <answer> [id]");
    int id = 0;
    if (w.size() == 3) {
      try {
        id = std::stoi(w[2]);
      } catch (const std::exception&) {
        throw DriverError("not a box id: " + w[2]);
      }
    }
    auto boxes = HeldBoxes();
    const HeldBox* target = nullptr;
    // There is no break, so with id 0 the last match stays, which is the newest box, as in
    // AnswerBox.
    for (auto& h : boxes)
      if (id == 0 || h.id == id) target = &h;
    if (!target) throw DriverError("no such message box");
    auto answer = ParseAnswer(target->box, w[1]);
    if (!answer || !AnswerBox(*answer, target->id))
      throw DriverError("the box does not offer " + w[1]);
    return {};
  }
  if (verb == "show") {
    need(2, "show <form>");
    return RenderForm(*FindForm(w[1]));
  }
  if (verb == "close") {
    need(2, "close <form>");
    Close(FindForm(w[1]));
    return {};
  }
  if (verb == "escape" || verb == "enter") {
    need(2, "escape|enter <form>");
    if (verb == "escape") Escape(FindForm(w[1]));
    else Enter(FindForm(w[1]));
    return {};
  }
  if (verb == "click") {
    need(3, "click <form> <control>");
    Click(ControlArg(FindForm(w[1]), w[2]));
    return {};
  }
  if (verb == "type" || verb == "pick") {
    need(4, "type|pick <form> <control> <text>");
    auto c = ControlArg(FindForm(w[1]), w[2]);
    if (verb == "type") Type(c, w[3]);
    else Pick(c, w[3]);
    return {};
  }
  if (verb == "tick") {
    need(4, "tick <form> <control> on|off");
    // Checked here because the call below takes every word other than "on" as off.
    if (w[3] != "on" && w[3] != "off") throw DriverError("usage: tick <form> <control> on|off");
    Tick(ControlArg(FindForm(w[1]), w[2]), w[3] == "on");
    return {};
  }
  if (verb == "scroll") {
    need(4, "scroll <form> <control> <n>");
    int value = 0;
    try {
      value = std::stoi(w[3]);
    } catch (const std::exception&) {
      throw DriverError("not a number: " + w[3]);
    }
    Scroll(ControlArg(FindForm(w[1]), w[2]), value);
    return {};
  }
  throw DriverError("unknown command: " + verb);
}

const std::vector<runtime::Error>& UnhandledErrors() { return forms::UnhandledErrors(); }
void ClearUnhandledErrors() { forms::ClearUnhandledErrors(); }

}  // namespace driver

// Holds the box and runs the loop inside this call until AnswerBox delivers a value, so the caller
// sees an ordinary blocking box while timers and queued actions go on.
int DriverResponder::Answer(const MessageBox& box) {
  std::optional<int> answer;
  int id = driver::HoldBox(box, [&answer](int a) { answer = a; });
  try {
    loop::Current().RunUntil([&] { return answer.has_value(); });
  } catch (...) {
    // The wait ended without an answer (the End of the program): the box goes with it.
    auto& boxes = D().boxes;
    // The held reply writes to the local answer of this call, so it must not stay in the list once
    // the call is left.
    std::erase_if(boxes, [id](const Held& h) { return h.held.id == id; });
    throw;
  }
  return *answer;
}

// ---- Renderer -----------------------------------------------------------------------------------

namespace {
const char* BorderName(int b) {
  switch (b) {
    case vbBSNone: return "no border";
    case vbFixedSingle: return "fixed single";
    case vbSizable: return "sizable";
    case vbFixedDialog: return "fixed dialog";
    default: return "tool window";
  }
}

// Draws a control and then, two columns deeper, those that name it as their container. The list
// all is where children are looked for. Skipping a hidden control also skips what it contains.
void RenderControl(std::ostringstream& o, const ControlPtr& c, int depth,
                   const std::vector<ControlPtr>& all, const RenderOptions& opt) {
  if (!opt.hidden && !c->Visible()) return;
  o << std::string(static_cast<std::size_t>(2 + 2 * depth), ' ') << Who(*c);
  if (opt.geometry) {
    // A Line is drawn without position and size.
    if (auto* line = dynamic_cast<const forms::Line*>(c.get())) (void)line;
    else o << " " << c->Left() << "," << c->Top() << " " << c->Width() << "x" << c->Height();
  }
  std::string d = c->Describe();
  if (!d.empty()) {
    // Further lines of a description start at the control's own indent, 2 columns at depth 0 and 4
    // at depth 1, so the outline stays readable.
    std::string indent = "\n";
    indent.append(static_cast<std::size_t>(2 + 2 * depth), ' ');
    std::string out;
    for (char ch : d) out += ch == '\n' ? indent : std::string(1, ch);
    o << " " << out;
  }
  if (!c->Visible()) o << " hidden";
  if (!c->Enabled()) o << " disabled";
  if (c->HasFocus()) o << " focus";
  o << "\n";
  auto page = std::dynamic_pointer_cast<UserControl>(c);
  std::vector<ControlPtr> kids;
  for (auto& k : all)
    if (k->Container() == c) kids.push_back(k);
  // Controls on a UserControl are in its own list and not in the form's, so that list is searched
  // too and is handed down as the scope for its children.
  if (page)
    for (auto& k : page->Controls().InTabOrder())
      if (k->Container() == c) kids.push_back(k);
  for (auto& k : kids) {
    std::vector<ControlPtr> scope = all;
    if (page) scope = page->Controls().InTabOrder();
    RenderControl(o, k, depth + 1, scope, opt);
  }
}
}  // namespace

std::string RenderForm(const Form& form, const RenderOptions& opt) {
  std::ostringstream o;
  o << "form " << form.Name() << " \"" << form.Caption() << "\"";
  if (opt.geometry) o << " " << form.Width() << "x" << form.Height();
  o << " " << BorderName(form.BorderStyle());
  if (!form.Loaded()) {
    o << " unloaded\n";
    return o.str();
  }
  o << (form.Visible() ? " visible" : " hidden");
  if (form.Modal()) o << " modal";
  if (form.WindowState() == vbMinimized) o << " minimised";
  o << "\n";
  // Controls() cannot be called on a const form; the list is just read here.
  auto& list = const_cast<Form&>(form).Controls();
  auto all = list.InTabOrder();
  // Starts from controls without a container; the others are drawn beneath the one that holds
  // them.
  for (auto& c : all)
    if (!c->Container()) RenderControl(o, c, 0, all, opt);
  return o.str();
}

// DesktopWindows compares this text with the last one sent, so whatever is drawn here, such as the
// focus mark, also decides when a new picture goes to the desktop.
std::string RenderDesktop(const RenderOptions& opt) {
  std::string out;
  for (auto& f : driver::ShownForms()) out += RenderForm(*f, opt);
  return out;
}

}  // namespace forms
