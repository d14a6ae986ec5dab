/*
 * Gives checked access to the value in a Variant and to the items of an Array. The accessors
 * convert nothing: a kind they don't accept raises 13, and an array index outside the bounds
 * raises 9.
 */
#include "runtime/Variant.h"

#include "runtime/Error.h"
#include "runtime/Object.h"

namespace runtime {

Variant Variant::Long(std::int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) Raise(6);
  return Variant(static_cast<std::int32_t>(v));
}

int Variant::VarType() const {
  // The case numbers are positions in Variant::Storage, so a change to the order of its
  // alternatives must be repeated here.
  switch (v_.index()) {
    case 0: return vbEmpty;
    case 1: return vbNull;
    case 2: return vbInteger;
    case 3: return vbLong;
    case 4: return vbDouble;
    case 5: return vbDate;
    case 6: return vbString;
    case 7: return vbObject;
    case 8: return vbError;
    case 9: return vbBoolean;
    case 10: return vbByte;
    case 11: return vbArray + vbVariant;
    case 12: return vbArray + vbByte;
  }
  return vbEmpty;
}

bool Variant::IsNumber() const {
  return std::holds_alternative<std::int16_t>(v_) || std::holds_alternative<std::int32_t>(v_) ||
         std::holds_alternative<double>(v_) || std::holds_alternative<std::uint8_t>(v_);
}

const std::string& Variant::Str() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  Raise(13);
}

ObjectPtr Variant::Obj() const {
  if (auto* o = std::get_if<ObjectPtr>(&v_)) return *o;
  // Empty reads as Nothing, so As on an Empty value gives a null pointer instead of raising.
  if (IsEmpty()) return nullptr;
  Raise(13);
}

const ArrayPtr& Variant::Arr() const {
  if (auto* a = std::get_if<ArrayPtr>(&v_)) return *a;
  Raise(13);
}

const Bytes& Variant::Bin() const {
  if (auto* b = std::get_if<Bytes>(&v_)) return *b;
  Raise(13);
}

bool Variant::operator==(const Variant& o) const {
  if (v_.index() != o.v_.index()) return false;
  // Comparing the storage directly would compare array pointers. Here two separate arrays are
  // equal when lower bound and items match, and nested arrays come back through this operator.
  if (IsArray()) {
    const auto& a = std::get<ArrayPtr>(v_);
    const auto& b = std::get<ArrayPtr>(o.v_);
    if (a == b) return true;
    if (!a || !b) return false;
    return a->LBound() == b->LBound() && a->items() == b->items();
  }
  return v_ == o.v_;
}

void Array::ReDim(long lbound, long ubound, bool preserve) {
  // An upper bound one below the lower is allowed and means no items: ReDim(0, -1) leaves Count 0.
  if (ubound < lbound - 1) Raise(9);
  lbound_ = lbound;
  if (!preserve) items_.clear();
  // With preserve, items keep their distance from the lower bound, not their index: going from 1
  // To 3 to 0 To 2 makes item 1 item 0. Shrinking drops items from the end; added ones are Empty.
  items_.resize(static_cast<std::size_t>(ubound - lbound + 1));
}

Variant& Array::operator()(long index) {
  if (index < lbound_ || index > UBound()) Raise(9);
  return items_[static_cast<std::size_t>(index - lbound_)];
}

const Variant& Array::operator()(long index) const {
  if (index < lbound_ || index > UBound()) Raise(9);
  return items_[static_cast<std::size_t>(index - lbound_)];
}

}  // namespace runtime
