/*
 * Keeps a small in-memory model of a word-processor document and exposes it to scripts through
 * named properties and methods. The document owns the paragraphs, each paragraph owns its
 * pictures, and hyperlinks sit in one list on the document, tied to a picture or range.
 * Paragraphs, ranges and collections point back weakly, so they do not keep the document alive and
 * must lock it on use. Documents have to be made through Create, which fills in the paragraphs and
 * collections after construction. Error 5 marks a bad index or a vanished target, 13 an argument
 * of the wrong kind or from another document.
 */
#include "word/Document.h"

#include <algorithm>

#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace word {

namespace {

using runtime::Raise;

// Copied by the Document constructor, so a change affects only documents created afterwards. Zero
// means that AddPicture works normally.
long gDefaultAddPictureError = 0;

// An optional argument counts as left out when it is Empty or holds an error value.
bool Missing(const Variant& v) { return v.IsEmpty() || v.IsError(); }

// Gives a shared Empty variant for positions past the end, so optional arguments can be read
// without checking the count. The reference is otherwise into args and lives only as long as that
// vector.
const Variant& Arg(std::vector<Variant>& args, size_t i) {
  static const Variant empty;
  return i < args.size() ? args[i] : empty;
}

Variant Long(long v) { return Variant(static_cast<std::int32_t>(v)); }

// Splits at CR LF, CR or LF: each piece is one paragraph.
std::vector<std::string> SplitParagraphs(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(cur);
      cur.clear();
      // Skips the LF of a CR LF pair, which would otherwise add an empty paragraph.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // The last piece is pushed even when empty: "" gives one empty paragraph, and "a\r\n" gives "a"
  // and "". A new document therefore has at least one paragraph, which AddPicture relies on.
  out.push_back(cur);
  return out;
}

}  // namespace

void SetDefaultAddPictureError(long number) { gDefaultAddPictureError = number; }

// ---- Paragraph and Range -------------------------------------------------------------------------

Paragraph::Paragraph(std::weak_ptr<Document> doc, std::string text)
    : doc_(std::move(doc)), text_(std::move(text)) {
  DefineProperty("Range", [this](auto&) { return Variant(Range()); });
}

RangePtr Paragraph::Range() {
  // Each call makes a new Range object, but all of them refer to the same paragraph and see each
  // other's changes. The paragraph must already be held by a shared_ptr for shared_from_this to
  // work.
  return std::make_shared<word::Range>(std::static_pointer_cast<Paragraph>(shared_from_this()));
}

Range::Range(std::weak_ptr<word::Paragraph> para) : para_(std::move(para)) {
  DefineProperty("Text", [this](auto&) { return Variant(Text()); },
                 [this](auto&, const Variant& v) { SetText(runtime::CStr(v)); });
}

// Resolves the weak reference and also checks that the paragraph is still in its document's list,
// raising error 5 otherwise. Code that receives a range goes through here, so it can count on a
// live, listed paragraph.
ParagraphPtr Range::Para() const {
  auto p = para_.lock();
  if (!p) Raise(5);
  auto doc = p->doc_.lock();
  if (!doc || std::find(doc->paras_.begin(), doc->paras_.end(), p) == doc->paras_.end()) Raise(5);
  return p;
}

// The paragraph mark is added on reading and is not part of text_.
std::string Range::Text() const { return Para()->text_ + "\r"; }

// Drops at most one trailing CR, so assigning a range's own Text back changes nothing: "abc\r" is
// stored as "abc" and reads as "abc\r" again. Line breaks inside the text are kept and do not
// create new paragraphs.
void Range::SetText(const std::string& text) {
  auto p = Para();
  std::string t = text;
  // The paragraph mark stays the paragraph's own; a CR LF at the end is text.
  if (!t.empty() && t.back() == '\r') t.pop_back();
  p->text_ = t;
}

// ---- InlineShape, Hyperlink --------------------------------------------------------------------

InlineShape::InlineShape(std::string source, bool linkToFile, bool saveWithDocument)
    : source_(std::move(source)), link_(linkToFile), save_(saveWithDocument) {
  DefineProperty("Type", [](auto&) { return Long(3); });  // a picture
}

// The anchor is kept as the object itself, because Dump later finds a picture's links by comparing
// pointers.
Hyperlink::Hyperlink(runtime::ObjectPtr anchor, std::string address, std::string subAddress)
    : anchor_(std::move(anchor)), address_(std::move(address)), subAddress_(std::move(subAddress)) {
  DefineProperty("Address", [this](auto&) { return Variant(address_); });
  DefineProperty("SubAddress", [this](auto&) { return Variant(subAddress_); });
}

// ---- Collections -------------------------------------------------------------------------------

Paragraphs::Paragraphs(std::weak_ptr<Document> doc) : doc_(std::move(doc)) {
  DefineProperty("Count", [this](auto&) { return Long(Count()); });
  DefineProperty("Item", [this](auto& a) { return Variant(Item(runtime::CLng(Arg(a, 0)))); });
  DefineProperty("First", [this](auto&) { return Variant(First()); });
  DefineMethod("Add", [this](auto& a) { return Variant(Add(Arg(a, 0))); });
}

// A vanished document counts as empty here, while Item and Add raise error 5 for it.
long Paragraphs::Count() const {
  auto doc = doc_.lock();
  return doc ? static_cast<long>(doc->paras_.size()) : 0;
}

ParagraphPtr Paragraphs::Item(long index) const {
  auto doc = doc_.lock();
  // Indexes start at 1. The range is checked while the index is still signed, so zero and negative
  // values are refused before the cast to size_t.
  if (!doc || index < 1 || index > static_cast<long>(doc->paras_.size())) Raise(5);
  return doc->paras_[static_cast<size_t>(index - 1)];
}

// Without a range the new empty paragraph goes to the end. With one it goes before the range's
// paragraph: in A, B a range on B gives A, new, B.
ParagraphPtr Paragraphs::Add(const Variant& range) {
  auto doc = doc_.lock();
  if (!doc) Raise(5);
  auto para = std::make_shared<Paragraph>(doc);
  if (Missing(range)) {
    doc->paras_.push_back(para);
    return para;
  }
  auto r = std::dynamic_pointer_cast<Range>(range.Obj());
  if (!r) Raise(13);
  auto at = r->Para();
  if (at->doc_.lock() != doc) Raise(13);
  // The search cannot miss, since Para() has just found this paragraph in its document and that
  // document is this one.
  auto it = std::find(doc->paras_.begin(), doc->paras_.end(), at);
  doc->paras_.insert(it, para);
  return para;
}

InlineShapes::InlineShapes(std::weak_ptr<Document> doc) : doc_(std::move(doc)) {
  DefineProperty("Count", [this](auto&) { return Long(Count()); });
  DefineProperty("Item", [this](auto& a) { return Variant(Item(runtime::CLng(Arg(a, 0)))); });
  DefineMethod("AddPicture", [this](auto& a) {
    if (a.empty()) Raise(450);
    return Variant(AddPicture(runtime::CStr(a[0]), Arg(a, 1), Arg(a, 2), Arg(a, 3)));
  });
}

long InlineShapes::Count() const {
  auto doc = doc_.lock();
  if (!doc) return 0;
  long n = 0;
  for (const auto& p : doc->paras_) n += static_cast<long>(p->shapes_.size());
  return n;
}

// Numbers pictures across the whole document in paragraph order by counting index down. With two
// pictures in the first paragraph and one in the second, index 3 reaches 0 at the second
// paragraph's picture. Running out of pictures ends in error 5.
InlineShapePtr InlineShapes::Item(long index) const {
  auto doc = doc_.lock();
  if (doc && index >= 1)
    for (const auto& p : doc->paras_)
      for (const auto& s : p->shapes_)
        if (--index == 0) return s;
  Raise(5);
}

InlineShapePtr InlineShapes::AddPicture(const std::string& fileName, const Variant& linkToFile,
                                        const Variant& saveWithDocument, const Variant& range) {
  auto doc = doc_.lock();
  if (!doc) Raise(5);
  // A preset error wins over all argument checks, so it is raised even for a valid call.
  if (doc->addPictureError_) {
    if (doc->addPictureError_ == kBadFileName)
      Raise(kBadFileName, "Microsoft Word", "The file name is not valid.");
    Raise(doc->addPictureError_);
  }
  if (fileName.empty()) Raise(kBadFileName, "Microsoft Word", "The file name is not valid.");
  // The defaults differ: an omitted link flag means false, an omitted save flag means true.
  bool link = !Missing(linkToFile) && runtime::CBool(linkToFile);
  bool save = Missing(saveWithDocument) || runtime::CBool(saveWithDocument);
  ParagraphPtr at;
  if (Missing(range)) {
    at = doc->paras_.front();
  } else {
    auto r = std::dynamic_pointer_cast<Range>(range.Obj());
    if (!r) Raise(13);
    at = r->Para();
    if (at->doc_.lock() != doc) Raise(13);
  }
  auto shape = std::make_shared<InlineShape>(fileName, link, save);
  // New pictures go in front of those already in the paragraph: adding A and then B gives B, A,
  // and shifts the numbers Item uses.
  at->shapes_.insert(at->shapes_.begin(), shape);
  return shape;
}

Hyperlinks::Hyperlinks(std::weak_ptr<Document> doc) : doc_(std::move(doc)) {
  DefineProperty("Count", [this](auto&) { return Long(Count()); });
  DefineProperty("Item", [this](auto& a) { return Variant(Item(runtime::CLng(Arg(a, 0)))); });
  DefineMethod("Add", [this](auto& a) {
    if (a.size() < 2) Raise(450);
    return Variant(Add(a[0], runtime::CStr(a[1]), Arg(a, 2), Arg(a, 3), Arg(a, 4), Arg(a, 5)));
  });
}

long Hyperlinks::Count() const {
  auto doc = doc_.lock();
  return doc ? static_cast<long>(doc->linkList_.size()) : 0;
}

HyperlinkPtr Hyperlinks::Item(long index) const {
  auto doc = doc_.lock();
  if (!doc || index < 1 || index > static_cast<long>(doc->linkList_.size())) Raise(5);
  return doc->linkList_[static_cast<size_t>(index - 1)];
}

// The three unnamed arguments are accepted for the call's shape and ignored. The anchor must be a
// picture held by one of this document's paragraphs or a range on one of them; anything else
// raises error 13.
HyperlinkPtr Hyperlinks::Add(const Variant& anchor, const std::string& address, const Variant& subAddress,
                             const Variant&, const Variant&, const Variant&) {
  auto doc = doc_.lock();
  if (!doc) Raise(5);
  if (!anchor.IsObject() || anchor.IsNothing()) Raise(13);
  runtime::ObjectPtr obj = anchor.Obj();
  bool ours = false;
  if (auto shape = std::dynamic_pointer_cast<InlineShape>(obj)) {
    for (const auto& p : doc->paras_)
      ours = ours || std::find(p->shapes_.begin(), p->shapes_.end(), shape) != p->shapes_.end();
  } else if (auto r = std::dynamic_pointer_cast<Range>(obj)) {
    // Para() raises error 5 first if the range's paragraph is gone, so error 13 here means a live
    // range in another document.
    ours = r->Para()->doc_.lock() == doc;
  }
  if (!ours) Raise(13);
  auto link = std::make_shared<Hyperlink>(obj, address, Missing(subAddress) ? "" : runtime::CStr(subAddress));
  doc->linkList_.push_back(link);
  return link;
}

// ---- Document ------------------------------------------------------------------------------------

Document::Document() : addPictureError_(gDefaultAddPictureError) {}

DocumentPtr Document::Create(const std::string& text) {
  auto doc = std::make_shared<Document>();
  doc->Init(text);
  return doc;
}

// Kept apart from the constructor because shared_from_this needs an owning shared_ptr, which
// exists only once make_shared has returned. Meant to run once, since it appends to paras_.
void Document::Init(const std::string& text) {
  auto self = std::static_pointer_cast<Document>(shared_from_this());
  for (auto& t : SplitParagraphs(text)) paras_.push_back(std::make_shared<Paragraph>(self, t));
  paragraphs_ = std::make_shared<word::Paragraphs>(self);
  shapes_ = std::make_shared<word::InlineShapes>(self);
  links_ = std::make_shared<word::Hyperlinks>(self);
  DefineMembers();
}

void Document::DefineMembers() {
  DefineProperty("Paragraphs", [this](auto&) { return Variant(paragraphs_); });
  DefineProperty("InlineShapes", [this](auto&) { return Variant(shapes_); });
  DefineProperty("Hyperlinks", [this](auto&) { return Variant(links_); });
}

// Writes each paragraph as its pictures followed by its text, with CR LF between paragraphs and
// none after the last. A linked picture before the text Hello gives "[picture logo.png ->
// address]Hello". Several links on one picture are listed in the order they were added; links
// anchored to a range do not appear.
std::string Document::Dump() const {
  std::string out;
  for (size_t i = 0; i < paras_.size(); ++i) {
    if (i) out += "\r\n";
    for (const auto& s : paras_[i]->shapes_) {
      out += "[picture " + s->Source();
      for (const auto& l : linkList_)
        if (l->Anchor() == s) out += " -> " + l->Address();
      out += "]";
    }
    out += paras_[i]->text_;
  }
  return out;
}

}  // namespace word
