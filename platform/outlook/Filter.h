#pragma once
// The restriction grammar of Items.Find:
//   expr := term {("and"|"or") term};  term := "(" expr ")" | "[" name "]" op value
//   op := = <> < <= > >=;  value: a quoted text, optionally "#...#" around a date.
// Names: Start, End (dates), Subject (text without case). Anything else raises 5.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outlook/Store.h"

namespace outlook {

class Filter {
 public:
  explicit Filter(std::string_view text);  // raises 5 "Cannot parse condition"
  bool Matches(const ItemData& item) const;

  struct Node {
    enum Kind { And, Or, Compare } kind = Compare;
    std::unique_ptr<Node> left, right;
    std::string field;  // "start", "end", "subject"
    std::string op;
    double date = 0;
    std::string text;
  };

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace outlook
