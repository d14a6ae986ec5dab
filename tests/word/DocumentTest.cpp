/*
 * Builds small documents from text and checks how pictures, links and paragraphs change them, both
 * by late-bound member names and through the C++ classes. Sign writes the signature, and Dump then
 * shows the document as one string, with CR LF between paragraphs and a linked picture as [picture
 * source -> address]. AddPicture can be told to fail with a given number, through a shared default
 * or on one document. The fixture clears that default after each test, so a failure set in one
 * does not reach the next.
 */
#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "word/Document.h"
#include "support/ErrorOf.h"

namespace {

using namespace word;
using runtime::Variant;

Variant I(int v) { return Variant(static_cast<std::int32_t>(v)); }

// The leading CR LF pairs stay inside the single signature paragraph and put blank lines above the
// address.
const std::string kSignature = "\r\n\r\nCallto://anna.z";

// The signature as the add-in writes it, by name: a picture with a link, or on 5152 the text.
long Sign(const DocumentPtr& doc, bool html) {
  auto paragraphs = runtime::GetProperty(doc, "Paragraphs").Obj();
  // Passing the first paragraph's range to Add puts the new paragraph before it, so the signature
  // ends up at the top of the document.
  auto addText = [&] {
    auto first = runtime::GetProperty(paragraphs, "Item", {I(1)}).Obj();
    auto range = runtime::GetProperty(first, "Range");
    auto para = runtime::CallMethod(paragraphs, "Add", {range}).Obj();
    runtime::PutProperty(runtime::GetProperty(para, "Range").Obj(), "Text", Variant(kSignature));
  };
  if (!html) {
    addText();
    return 0;
  }
  try {
    auto shape = runtime::CallMethod(runtime::GetProperty(doc, "InlineShapes").Obj(), "AddPicture",
                                     {Variant("https://pictures.example/graphics/zindome_btn_small_green.gif"),
                                      Variant(false), Variant(true)});
    runtime::CallMethod(runtime::GetProperty(doc, "Hyperlinks").Obj(), "Add",
                        {shape, Variant("Callto://anna.z"), Variant("")});
    return 0;
  } catch (const runtime::Error& e) {
    // Just this one error falls back to the text. Any other, such as 70, leaves the document
    // unsigned. Either way the caller gets the number, so a nonzero result does not mean that
    // nothing was written.
    if (e.Number == kBadFileName) addText();
    return e.Number;
  }
}

class DocumentTest : public testing::Test {
 protected:
  void TearDown() override { SetDefaultAddPictureError(0); }
};

TEST_F(DocumentTest, SignatureRoadsAndAddPictureFailures) {
  // fail is the number AddPicture raises, 0 for none; error is what Sign must return. In the third
  // case both are set and the text signature is still there.
  struct Case {
    bool html;
    long fail;
    long error;
    std::string dump;
  } cases[] = {
      {false, 0, 0, kSignature + "\r\nHello\r\nBye"},
      {true, 0, 0, "[picture https://pictures.example/graphics/zindome_btn_small_green.gif -> Callto://anna.z]Hello\r\nBye"},
      {true, kBadFileName, kBadFileName, kSignature + "\r\nHello\r\nBye"},
      {true, 70, 70, "Hello\r\nBye"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump);
    SetDefaultAddPictureError(c.fail);
    auto doc = Document::Create("Hello\r\nBye");
    EXPECT_EQ(Sign(doc, c.html), c.error);
    EXPECT_EQ(doc->Dump(), c.dump);
  }
  // The switch also works on one document.
  SetDefaultAddPictureError(0);
  auto doc = Document::Create();
  doc->SetAddPictureError(kBadFileName);
  EXPECT_EQ(ErrorOf([&] { doc->InlineShapes()->AddPicture("x.gif"); }), kBadFileName);
  doc->SetAddPictureError(0);
  auto shape = doc->InlineShapes()->AddPicture("x.gif", Variant(true));
  EXPECT_TRUE(shape->LinkToFile());
  EXPECT_TRUE(shape->SaveWithDocument());
  EXPECT_EQ(doc->InlineShapes()->Count(), 1);
}

TEST_F(DocumentTest, ParagraphsRangesAndTheirErrors) {
  // A lone CR and a lone LF each end a paragraph, so this makes three.
  auto doc = Document::Create("a\rb\nc");
  auto ps = doc->Paragraphs();
  ASSERT_EQ(ps->Count(), 3);
  EXPECT_EQ(ps->Item(2)->Range()->Text(), "b\r");  // with its paragraph mark
  auto added = ps->Add();  // at the end
  EXPECT_EQ(ps->Count(), 4);
  EXPECT_EQ(ps->Item(4), added);
  // With a range, the new paragraph goes before the one the range belongs to: it becomes item 2
  // and b moves to 3.
  auto mid = ps->Add(Variant(ps->Item(2)->Range()));
  EXPECT_EQ(ps->Item(2), mid);
  mid->Range()->SetText("x\r\ny\r");  // CR LF stay inside; the final CR is the mark
  // Five paragraphs joined by CR LF: a, the one holding x and y, b, c, and the empty one added at
  // the end, which accounts for the last CR LF.
  EXPECT_EQ(doc->Dump(), "a\r\nx\r\ny\r\nb\r\nc\r\n");
  EXPECT_EQ(Document::Create()->Paragraphs()->Count(), 1);

  auto other = Document::Create("z");
  // Items count from 1 and there are five by now, so 0 and 6 lie just outside.
  EXPECT_EQ(ErrorOf([&] { ps->Item(0); }), 5);
  EXPECT_EQ(ErrorOf([&] { ps->Item(6); }), 5);
  // A range must come from the same document and must be an object; otherwise the result is error
  // 13, type mismatch. Link anchors below follow the same rule.
  EXPECT_EQ(ErrorOf([&] { ps->Add(Variant(other->Paragraphs()->Item(1)->Range())); }), 13);
  EXPECT_EQ(ErrorOf([&] { ps->Add(Variant("text")); }), 13);
  EXPECT_EQ(ErrorOf([&] { doc->Hyperlinks()->Add(Variant(doc->Paragraphs()), "x"); }), 13);
  EXPECT_EQ(ErrorOf([&] { doc->Hyperlinks()->Add(Variant(other->InlineShapes()->AddPicture("p")), "x"); }), 13);
  auto link = doc->Hyperlinks()->Add(Variant(ps->Item(1)->Range()), "Callto://a");
  EXPECT_EQ(link->Address(), "Callto://a");
  // The two refused links above left nothing behind.
  EXPECT_EQ(doc->Hyperlinks()->Count(), 1);
  EXPECT_EQ(ErrorOf([&] { runtime::GetProperty(doc, "Nonsense"); }), 438);
}

}  // namespace
