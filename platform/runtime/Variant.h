#pragma once
// The run time's universal value: Empty, Null, Boolean, Integer, Long, Double, Date, String,
// Object, Error, Byte, arrays and byte blocks.
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runtime {

class Object;
using ObjectPtr = std::shared_ptr<Object>;
class Variant;
class Array;
using ArrayPtr = std::shared_ptr<Array>;
using Bytes = std::vector<std::uint8_t>;

enum VbVarType : int {
  vbEmpty = 0, vbNull = 1, vbInteger = 2, vbLong = 3, vbSingle = 4, vbDouble = 5,
  vbCurrency = 6, vbDate = 7, vbString = 8, vbObject = 9, vbError = 10, vbBoolean = 11,
  vbVariant = 12, vbByte = 17, vbArray = 8192
};

struct EmptyT { bool operator==(const EmptyT&) const = default; };
struct NullT { bool operator==(const NullT&) const = default; };
inline constexpr EmptyT Empty{};
inline constexpr NullT Null{};

// Automation date: days since 1899-12-30 00:00, the fraction the time of day.
struct Date {
  double value = 0.0;
  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;
};

// An Error value held in a Variant (CVErr), not a raised error.
struct ErrorValue {
  std::int32_t code = 0;
  bool operator==(const ErrorValue&) const = default;
};

class Variant {
 public:
  using Storage = std::variant<EmptyT, NullT, std::int16_t, std::int32_t, double, Date,
                               std::string, ObjectPtr, ErrorValue, bool, std::uint8_t,
                               ArrayPtr, Bytes>;

  Variant() = default;
  Variant(EmptyT) {}
  Variant(NullT) : v_(NullT{}) {}
  Variant(bool b) : v_(b) {}
  Variant(std::int16_t i) : v_(i) {}
  Variant(std::int32_t i) : v_(i) {}
  Variant(std::uint8_t b) : v_(b) {}
  Variant(double d) : v_(d) {}
  Variant(Date d) : v_(d) {}
  Variant(ErrorValue e) : v_(e) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(const char* s) : v_(std::string(s ? s : "")) {}
  Variant(ArrayPtr a) : v_(std::move(a)) {}
  Variant(Bytes b) : v_(std::move(b)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Variant(std::shared_ptr<T> o) : v_(ObjectPtr(std::move(o))) {}
  Variant(std::nullptr_t) : v_(ObjectPtr()) {}  // Nothing
  // Long from wider integers; leaving the 32-bit range raises 6.
  static Variant Long(std::int64_t v);

  int VarType() const;  // VbVarType; arrays are vbArray + vbVariant
  bool IsEmpty() const { return std::holds_alternative<EmptyT>(v_); }
  bool IsNull() const { return std::holds_alternative<NullT>(v_); }
  bool IsObject() const { return std::holds_alternative<ObjectPtr>(v_); }
  bool IsNothing() const { return IsObject() && !std::get<ObjectPtr>(v_); }
  bool IsString() const { return std::holds_alternative<std::string>(v_); }
  bool IsBoolean() const { return std::holds_alternative<bool>(v_); }
  bool IsDate() const { return std::holds_alternative<Date>(v_); }
  bool IsArray() const { return std::holds_alternative<ArrayPtr>(v_); }
  bool IsBytes() const { return std::holds_alternative<Bytes>(v_); }
  bool IsError() const { return std::holds_alternative<ErrorValue>(v_); }
  bool IsNumber() const;  // Integer, Long, Double, Byte (not Boolean, not Date)

  // Raw access without conversion; the wrong kind raises 13.
  const std::string& Str() const;
  ObjectPtr Obj() const;           // Nothing for Empty; 13 for other non-objects
  const ArrayPtr& Arr() const;
  const Bytes& Bin() const;
  template <class T>
  std::shared_ptr<T> As() const { return std::dynamic_pointer_cast<T>(Obj()); }

  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  // Identity for objects, value for the rest (no conversions between kinds).
  bool operator==(const Variant& o) const;

 private:
  Storage v_;
};

// A one-dimensional array with its own lower bound (ReDim a(lo To hi)); outside it raises 9.
class Array {
 public:
  Array() = default;
  Array(long lbound, long ubound) { ReDim(lbound, ubound); }
  explicit Array(std::vector<Variant> items, long lbound = 0)
      : lbound_(lbound), items_(std::move(items)) {}
  void ReDim(long lbound, long ubound, bool preserve = false);
  long LBound() const { return lbound_; }
  long UBound() const { return lbound_ + static_cast<long>(items_.size()) - 1; }
  long Count() const { return static_cast<long>(items_.size()); }
  Variant& operator()(long index);
  const Variant& operator()(long index) const;
  std::vector<Variant>& items() { return items_; }
  const std::vector<Variant>& items() const { return items_; }

 private:
  long lbound_ = 0;
  std::vector<Variant> items_;
};

inline ArrayPtr MakeArray(std::vector<Variant> items, long lbound = 0) {
  return std::make_shared<Array>(std::move(items), lbound);
}

}  // namespace runtime
