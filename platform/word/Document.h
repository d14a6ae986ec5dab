#pragma once
// The document of a mail edited in Word: paragraphs of text, inline pictures at the start of a
// paragraph, and hyperlinks on pictures or ranges.
#include <memory>
#include <string>
#include <vector>

#include "runtime/Object.h"

namespace word {

using runtime::Variant;

inline constexpr long kBadFileName = 5152;  // the picture address is not a usable file name

class Document;
class Paragraph;
class Range;
class InlineShape;
class Hyperlink;
using DocumentPtr = std::shared_ptr<Document>;
using ParagraphPtr = std::shared_ptr<Paragraph>;
using RangePtr = std::shared_ptr<Range>;
using InlineShapePtr = std::shared_ptr<InlineShape>;
using HyperlinkPtr = std::shared_ptr<Hyperlink>;

// A paragraph's text (without its paragraph mark) and the pictures at its start.
class Paragraph : public runtime::DispatchObject {
 public:
  explicit Paragraph(std::weak_ptr<Document> doc, std::string text = {});
  std::string TypeName() const override { return "Paragraph"; }
  RangePtr Range();
  const std::string& Text() const { return text_; }
  const std::vector<InlineShapePtr>& Shapes() const { return shapes_; }

 private:
  friend class Document;
  friend class Range;
  friend class InlineShapes;
  friend class Paragraphs;
  friend class Hyperlinks;
  std::weak_ptr<Document> doc_;
  std::string text_;
  std::vector<InlineShapePtr> shapes_;
};

// The range of one paragraph. Text reads with the paragraph mark (CR) at the end, as Word
// gives it; writing replaces the paragraph's text (CR LF inside stay part of the paragraph,
// one final CR is taken as the paragraph mark).
class Range : public runtime::DispatchObject {
 public:
  explicit Range(std::weak_ptr<Paragraph> para);
  std::string TypeName() const override { return "Range"; }
  std::string Text() const;
  void SetText(const std::string& text);
  ParagraphPtr Para() const;  // raises 5 once the paragraph is gone

 private:
  std::weak_ptr<word::Paragraph> para_;
};

class InlineShape : public runtime::DispatchObject {
 public:
  InlineShape(std::string source, bool linkToFile, bool saveWithDocument);
  std::string TypeName() const override { return "InlineShape"; }
  const std::string& Source() const { return source_; }
  bool LinkToFile() const { return link_; }
  bool SaveWithDocument() const { return save_; }

 private:
  std::string source_;
  bool link_, save_;
};

class Hyperlink : public runtime::DispatchObject {
 public:
  Hyperlink(runtime::ObjectPtr anchor, std::string address, std::string subAddress);
  std::string TypeName() const override { return "Hyperlink"; }
  const std::string& Address() const { return address_; }
  const std::string& SubAddress() const { return subAddress_; }
  const runtime::ObjectPtr& Anchor() const { return anchor_; }

 private:
  runtime::ObjectPtr anchor_;
  std::string address_, subAddress_;
};

class Paragraphs : public runtime::DispatchObject {
 public:
  explicit Paragraphs(std::weak_ptr<Document> doc);
  std::string TypeName() const override { return "Paragraphs"; }
  long Count() const;
  ParagraphPtr Item(long index) const;  // 1-based; outside raises 5
  // A new empty paragraph before the one where range starts; at the end without a range.
  // A range of another document or not a Range raises 13 (5 when its paragraph is gone).
  ParagraphPtr Add(const Variant& range = Variant());
  ParagraphPtr First() const { return Item(1); }

 private:
  std::weak_ptr<Document> doc_;
};

class InlineShapes : public runtime::DispatchObject {
 public:
  explicit InlineShapes(std::weak_ptr<Document> doc);
  std::string TypeName() const override { return "InlineShapes"; }
  long Count() const;
  InlineShapePtr Item(long index) const;  // 1-based, document order; outside raises 5
  // Adds the picture (its source is recorded, nothing is fetched) at the start of the range's
  // paragraph, without a range before paragraph 1. Raises the number the document was told to
  // fail with.
  InlineShapePtr AddPicture(const std::string& fileName, const Variant& linkToFile = Variant(),
                            const Variant& saveWithDocument = Variant(),
                            const Variant& range = Variant());

 private:
  std::weak_ptr<Document> doc_;
};

class Hyperlinks : public runtime::DispatchObject {
 public:
  explicit Hyperlinks(std::weak_ptr<Document> doc);
  std::string TypeName() const override { return "Hyperlinks"; }
  long Count() const;
  HyperlinkPtr Item(long index) const;  // 1-based; outside raises 5
  // Anchor: an InlineShape or a Range of this document, else 13.
  HyperlinkPtr Add(const Variant& anchor, const std::string& address,
                   const Variant& subAddress = Variant(), const Variant& screenTip = Variant(),
                   const Variant& textToDisplay = Variant(), const Variant& target = Variant());

 private:
  std::weak_ptr<Document> doc_;
};

class Document : public runtime::DispatchObject {
 public:
  // A document always holds at least one paragraph; text is split at CR LF (or CR, LF).
  static DocumentPtr Create(const std::string& text = {});
  Document();  // for make_shared only: a document is usable once Create has set it up
  std::string TypeName() const override { return "Document"; }

  std::shared_ptr<word::Paragraphs> Paragraphs() const { return paragraphs_; }
  std::shared_ptr<word::InlineShapes> InlineShapes() const { return shapes_; }
  std::shared_ptr<word::Hyperlinks> Hyperlinks() const { return links_; }

  // Injection: AddPicture raises this number (0: it succeeds). Starts from the process-wide
  // default below.
  void SetAddPictureError(long number) { addPictureError_ = number; }
  long AddPictureError() const { return addPictureError_; }

  // What a test or a person sees: paragraphs joined by CR LF, pictures as "[picture SOURCE]",
  // linked ones as "[picture SOURCE -> ADDRESS]".
  std::string Dump() const;
  const std::vector<ParagraphPtr>& ParagraphList() const { return paras_; }
  const std::vector<HyperlinkPtr>& LinkList() const { return linkList_; }

 private:
  friend class word::Paragraphs;
  friend class word::InlineShapes;
  friend class word::Hyperlinks;
  friend class Range;
  void Init(const std::string& text);
  void DefineMembers();
  std::vector<ParagraphPtr> paras_;
  std::vector<HyperlinkPtr> linkList_;
  std::shared_ptr<word::Paragraphs> paragraphs_;
  std::shared_ptr<word::InlineShapes> shapes_;
  std::shared_ptr<word::Hyperlinks> links_;
  long addPictureError_ = 0;
};

// The error number every new document's AddPicture raises (0: none).
void SetDefaultAddPictureError(long number);

}  // namespace word
