/*
 * Parses a restriction into a tree of comparisons joined by and/or, then evaluates that tree
 * against an item's properties. The constructor does all the parsing, so a malformed text raises
 * error 5 before an item is looked at, and Matches only walks the finished tree. Expr and Term
 * call each other for parentheses, and the parsing methods share one cursor that moves forward
 * only past text they accept. Names and subject texts are folded while parsing, so evaluation has
 * only the item's subject left to fold.
 */
#include "outlook/Filter.h"

#include <cmath>

#include "outlook/Values.h"
#include "runtime/Error.h"

namespace outlook {

namespace {

[[noreturn]] void Bad() { runtime::Raise(5, "Outlook", "Cannot parse condition"); }

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // Both keywords bind equally and group to the left, because each finished node becomes the left
  // side of the next: "a or b and c" is evaluated as "(a or b) and c". Use parentheses for another
  // grouping.
  std::unique_ptr<Filter::Node> Expr() {
    auto left = Term();
    for (;;) {
      Blanks();
      Filter::Node::Kind kind;
      if (Keyword("and")) kind = Filter::Node::And;
      else if (Keyword("or")) kind = Filter::Node::Or;
      else return left;
      auto node = std::make_unique<Filter::Node>();
      node->kind = kind;
      node->left = std::move(left);
      node->right = Term();
      left = std::move(node);
    }
  }
  // Expr stops quietly at the first text that is no keyword, so leftovers such as a stray ")" are
  // caught only here.
  void End() {
    Blanks();
    if (pos_ != s_.size()) Bad();
  }

 private:
  std::unique_ptr<Filter::Node> Term() {
    Blanks();
    if (Eat('(')) {
      auto e = Expr();
      Blanks();
      if (!Eat(')')) Bad();
      return e;
    }
    if (!Eat('[')) Bad();
    size_t close = s_.find(']', pos_);
    if (close == std::string_view::npos) Bad();
    auto node = std::make_unique<Filter::Node>();
    node->field = Fold(s_.substr(pos_, close - pos_));
    pos_ = close + 1;
    if (node->field != "start" && node->field != "end" && node->field != "subject") Bad();
    Blanks();
    node->op = Op();
    Blanks();
    std::string value = Quoted();
    if (node->field == "subject") {
      node->text = Fold(value);
    } else {
      std::string_view v = value;
      if (v.size() >= 2 && v.front() == '#' && v.back() == '#') v = v.substr(1, v.size() - 2);
      auto d = ParseDate(v);
      // A text without a date separator that gives 0 up to 1 is only a time: "10:30" would be
      // 0.4375.
      if (!d || (*d < 1 && *d >= 0 && v.find('-') == std::string_view::npos &&
                 v.find('/') == std::string_view::npos && v.find('.') == std::string_view::npos))
        Bad();  // a date is needed, not a time alone
      node->date = *d;
    }
    return node;
  }
  std::string Op() {
    // The two-character operators must come first; otherwise "<=" would match "<" and leave "="
    // where Quoted expects a quote.
    static const char* ops[] = {"<>", "<=", ">=", "=", "<", ">"};
    for (const char* op : ops) {
      std::string_view o = op;
      if (s_.substr(pos_, o.size()) == o) {
        pos_ += o.size();
        return std::string(o);
      }
    }
    Bad();
  }
  // The value ends at the next quote of the kind that opened it. There is no escape, but the other
  // kind may appear inside.
  std::string Quoted() {
    if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) Bad();
    char q = s_[pos_++];
    size_t close = s_.find(q, pos_);
    if (close == std::string_view::npos) Bad();
    std::string v(s_.substr(pos_, close - pos_));
    pos_ = close + 1;
    return v;
  }
  // Expects kw in folded form. On a mismatch the cursor stays put, so Expr can try the next
  // keyword.
  bool Keyword(std::string_view kw) {
    if (s_.size() - pos_ < kw.size()) return false;
    if (Fold(s_.substr(pos_, kw.size())) != kw) return false;
    size_t after = pos_ + kw.size();
    // A keyword ends at a blank, a bracket or a parenthesis.
    if (after < s_.size() && s_[after] != ' ' && s_[after] != '[' && s_[after] != '(') return false;
    pos_ = after;
    return true;
  }
  bool Eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  std::string_view s_;
  size_t pos_ = 0;
};

template <class T>
bool Compare(const T& a, const std::string& op, const T& b) {
  if (op == "=") return a == b;
  if (op == "<>") return a != b;
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  return a >= b;
}

bool Eval(const Filter::Node& n, const ItemData& item) {
  switch (n.kind) {
    case Filter::Node::And: return Eval(*n.left, item) && Eval(*n.right, item);
    case Filter::Node::Or: return Eval(*n.left, item) || Eval(*n.right, item);
    case Filter::Node::Compare: break;
  }
  const char* name = n.field == "start" ? "Start" : n.field == "end" ? "End" : "Subject";
  auto it = item.props.find(name);
  if (n.field == "subject") {
    std::string subject = it == item.props.end() || !it->second.IsString() ? "" : it->second.Str();
    return Compare(Fold(subject), n.op, n.text);
  }
  // This holds for "<>" too: an item without the date matches no date comparison.
  if (it == item.props.end() || !it->second.IsDate()) return false;  // items without the date
  double v = std::get<runtime::Date>(it->second.storage()).value;
  // Compare to the whole second, as the texts give them.
  auto secs = [](double d) { return static_cast<long long>(std::llround(d * 86400.0)); };
  return Compare(secs(v), n.op, secs(n.date));
}

}  // namespace

Filter::Filter(std::string_view text) {
  Parser p(text);
  root_ = p.Expr();
  p.End();
}

bool Filter::Matches(const ItemData& item) const { return Eval(*root_, item); }

}  // namespace outlook
