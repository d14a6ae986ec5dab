// Button faces through both roads, byte for byte against the bitmap layer, and the emptying
// of popups.
#include <cstring>

#include "WindowsFixture.h"
#include "addin/core/modOutlookCode.h"
#include "addin/windows/modCustomToolbarButtons.h"
#include "forms/Resources.h"
#include "gdi/Dib.h"
#include "runtime/Resources.h"

namespace addintest {
namespace {

using addin::modCustomToolbarButtons::subClearPopup;
using addin::modCustomToolbarButtons::subLoadButtonImage;

class ButtonFacesTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    bars = office::CreateWindowBars(office::WindowKind::Explorer);
    bar = bars->Add(Variant("Faces"));
    button = office::AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t(1)), Variant(std::int32_t(1)))));
  }
  // The major version the add-in reads, and the host's.
  void Version(const std::string& text, int major) {
    profile->SetVersion(text);
    addin::modOutlookCode::gintOutlookVersion = 0;
    office::GetHost().version = major;
  }
  static gdi::Dib Resource(const std::string& name) {
    auto bytes = forms::LoadResData(Variant(name), Variant(std::int32_t(2)));
    return *gdi::Dib::FromBmp(bytes);
  }
  office::CommandBarsPtr bars;
  office::CommandBarPtr bar;
  office::CommandBarButtonPtr button;
};

struct RoadCase {
  const char* name;      // as a caller passes it
  const char* resource;  // the face resource
  bool clipboard;        // the road expected
  const char* version;
  int major;
  bool connected;
};

class FaceRoads : public ButtonFacesTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(FaceRoads, FaceAndTransparencyComeFromTheRoadOfTheVersion) {
  const RoadCase& c = GetParam();
  Version(c.version, c.major);
  addin::gblnConnectedAsAddin = c.connected;
  const auto before = gdi::LiveCounts();
  subLoadButtonImage(button, c.name, false);
  EXPECT_TRUE(reports.empty()) << reports.front();

  const gdi::Dib face = Resource(c.resource);
  const office::Face& shown = button->GetFace();
  ASSERT_EQ(shown.width, 16);
  ASSERT_EQ(shown.height, 16);
  const gdi::Dib mask = Resource(std::string("M") + c.resource);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool white = face.Color(x, y) == gdi::RGB(255, 255, 255);
      // The clipboard road makes every pure white pixel transparent; the picture road asks the mask.
      const bool transparent = c.clipboard ? white : mask.Color(x, y) == gdi::RGB(255, 255, 255);
      EXPECT_EQ(shown.Transparent(x, y), transparent) << x << "," << y;
    }

  if (c.clipboard) {
    EXPECT_EQ(shown.origin, office::Face::Origin::Pasted);
    // CF_DIB and "Toolbar Button Face" hold the face's packed bytes.
    const auto dib = gdi::ClipboardBytes(gdi::CF_DIB);
    EXPECT_EQ(dib, face.ToPacked());
    EXPECT_EQ(gdi::ClipboardBytes(gdi::RegisterClipboardFormatA("Toolbar Button Face")), dib);
    // "Toolbar Button Mask": 1-bit header, black and white, rows, two spare bytes.
    const auto m = gdi::ClipboardBytes(gdi::RegisterClipboardFormatA("toolbar button mask"));
    ASSERT_EQ(m.size(), 114u);
    gdi::BITMAPINFOHEADER h;
    std::memcpy(&h, m.data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 16);
    EXPECT_EQ(h.biHeight, 16);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biSizeImage, 64u);
    const std::vector<std::uint8_t> table(m.begin() + 40, m.begin() + 48);
    EXPECT_EQ(table, (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    gdi::Dib expected(16, 16, 1);
    expected.Palette() = {gdi::RGBQUAD{0, 0, 0, 0}, gdi::RGBQUAD{255, 255, 255, 0}};
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) expected.SetIndex(x, y, face.Color(x, y) == gdi::RGB(255, 255, 255) ? 1 : 0);
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + 48, m.begin() + 112), expected.Bits());
  } else {
    EXPECT_EQ(shown.origin, office::Face::Origin::Picture);
    EXPECT_EQ(shown.pictureName, c.resource);
    EXPECT_EQ(shown.maskName, std::string("M") + c.resource);
    EXPECT_EQ(gdi::CountClipboardFormats(), 0);  // the user's clipboard is left alone
  }
  // Every drawing object made on the way is gone again; the button keeps only its face.
  if (!c.clipboard) return;
  const auto after = gdi::LiveCounts();
  EXPECT_EQ(after.bitmaps, before.bitmaps);
  EXPECT_EQ(after.palettes, before.palettes);
  EXPECT_EQ(after.dcs, before.dcs);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, FaceRoads,
    ::testing::Values(RoadCase{"ZindoOffLine.bmp", "ZINDOOFFLINE.BMP", false, "11.0.5510", 11, true},
                      RoadCase{"ZINDOCALLNOWDIS.BMP", "ZINDOCALLNOWDIS.BMP", false, "10.0.0.2627", 10, true},
                      RoadCase{"ZindoOffLine.bmp", "ZINDOOFFLINE.BMP", true, "9.0.0.2711", 9, true},
                      RoadCase{"ZINDOCALLNOWDIS.BMP", "ZINDOCALLNOWDIS.BMP", true, "9.0.0.2711", 9, true},
                      RoadCase{"zindologo.bmp", "ZINDOLOGO.BMP", true, "11.0.5510", 11, false}),
    [](const ::testing::TestParamInfo<RoadCase>& info) {
      return std::string(info.param.clipboard ? "Clipboard" : "Picture") + "V" + std::to_string(info.param.major) +
             (info.param.connected ? "" : "NotConnected") + "_" + std::to_string(info.index);
    });

TEST_F(ButtonFacesTest, EveryFaceHasItsMaskAndTheFormatsOfItsKind) {
  for (const char* name :
       {"ZINDOLOGO.BMP", "ZINDOSETTINGS.BMP", "ZINDOOFFLINE.BMP", "ZINDOONLINE.BMP", "ZINDOME.BMP", "ZINDOAWAY.BMP",
        "ZINDONOTAVAILABLE.BMP", "ZINDODONTDISTURB.BMP", "ZINDOINVISIBLE.BMP", "ZINDOUNKNOWN.BMP", "ZINDOCALLNOW.BMP",
        "ZINDOCALLNOWDIS.BMP", "CALLEND.BMP", "ZINDOSTARTCHAT.BMP", "ZINDOSTARTCHATDIS.BMP", "ZINDOOUT.BMP",
        "FIND.BMP", "CONFERENCE.BMP", "MEETINGALLONLINE.BMP", "MEETINGSOMEONLINE.BMP", "MEETINGNONEONLINE.BMP"}) {
    SCOPED_TRACE(name);
    const gdi::Dib face = Resource(name);
    const gdi::Dib mask = Resource(std::string("M") + name);
    EXPECT_EQ(face.Width(), 16);
    EXPECT_EQ(face.Height(), 16);
    EXPECT_EQ(face.BitCount(), std::string(name) == "ZINDOCALLNOWDIS.BMP" ? 32 : 8);
    if (face.BitCount() == 8) {
      EXPECT_EQ(face.Palette().size(), 256u);
    }
    EXPECT_EQ(face.Color(0, 0), gdi::RGB(255, 255, 255));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool white = face.Color(x, y) == gdi::RGB(255, 255, 255);
        EXPECT_EQ(mask.Color(x, y), white ? gdi::RGB(255, 255, 255) : gdi::RGB(0, 0, 0));
        opaque += !white;
      }
    EXPECT_GT(opaque, 20);  // a glyph, not a blank
  }
}

// Buttons with one face share its picture, whatever the case of its name; a face whose resource
// changed is read anew under either name, and the buttons that had the old one keep it.
TEST_F(ButtonFacesTest, AFaceRegisteredAnewIsReadAnew) {
  auto second = office::AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t(1)))));
  auto third = office::AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t(1)))));
  const gdi::Dib out = Resource("ZINDOOUT.BMP");
  subLoadButtonImage(button, "ZINDOOUT.BMP", false);
  subLoadButtonImage(second, "zindoout.bmp", false);
  EXPECT_EQ(button->Picture(), second->Picture());
  const auto original = forms::LoadResData(Variant("ZINDOOUT.BMP"), Variant(std::int32_t(2)));
  static std::vector<std::uint8_t> other;
  other = forms::LoadResData(Variant("ZINDOONLINE.BMP"), Variant(std::int32_t(2)));
  runtime::RegisterResource("BITMAP/ZINDOOUT.BMP", other.data(), other.size());
  subLoadButtonImage(third, "ZINDOOUT.BMP", false);
  // Asked for in the case the second button used: the new bytes as well.
  auto fifth = office::AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t(1)))));
  subLoadButtonImage(fifth, "zindoout.bmp", false);
  // Put the add-in's own face back before anything can fail.
  static std::vector<std::uint8_t> kept;
  kept = original;
  runtime::RegisterResource("BITMAP/ZINDOOUT.BMP", kept.data(), kept.size());
  EXPECT_TRUE(reports.empty());
  EXPECT_NE(third->Picture(), button->Picture());
  EXPECT_EQ(fifth->GetFace().Pixels(), third->GetFace().Pixels());
  const gdi::Dib online = Resource("ZINDOONLINE.BMP");
  auto rgb = [](gdi::COLORREF c) {
    return static_cast<std::uint32_t>(gdi::GetRValue(c) << 16 | gdi::GetGValue(c) << 8 | gdi::GetBValue(c));
  };
  int differ = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(third->GetFace().Pixel(x, y) & 0x00FFFFFFu, rgb(online.Color(x, y))) << x << "," << y;
      EXPECT_EQ(button->GetFace().Pixel(x, y) & 0x00FFFFFFu, rgb(out.Color(x, y))) << x << "," << y;
      differ += online.Color(x, y) != out.Color(x, y);
    }
  EXPECT_GT(differ, 0);
  // The face registered back is the add-in's again.
  auto fourth = office::AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t(1)))));
  subLoadButtonImage(fourth, "ZINDOOUT.BMP", false);
  EXPECT_EQ(fourth->GetFace().Pixels(), button->GetFace().Pixels());
}

TEST_F(ButtonFacesTest, AFaceThatCannotBePutOnLeavesThePreviousOne) {
  button->SetFaceId(1993);
  // Missing resource, quiet: no report.
  subLoadButtonImage(button, "NOSUCH.BMP", true);
  EXPECT_EQ(button->GetFace().faceId, 1993);
  EXPECT_TRUE(reports.empty());
  // Not quiet: reported under the procedure's name.
  subLoadButtonImage(button, "NOSUCH.BMP", false);
  EXPECT_EQ(button->GetFace().faceId, 1993);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("subLoadButtonImage:326:", 0), 0u) << reports[0];
  // A hidden button gets nothing, an empty name nothing.
  button->SetVisible(false);
  subLoadButtonImage(button, "ZINDOLOGO.BMP", false);
  button->SetVisible(true);
  subLoadButtonImage(button, "", false);
  EXPECT_EQ(button->GetFace().faceId, 1993);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ButtonFacesTest, AClipboardThatCannotBeOpenedLeavesOnlyTheFaceOpaque) {
  Version("9.0.0.2711", 9);
  // The picture goes on as CF_DIB; the clipboard then refuses the face and mask formats.
  gdi::GetFaults().failOpenOnCall = 2;
  subLoadButtonImage(button, "ZINDOLOGO.BMP", false);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(gdi::CountClipboardFormats(), 1);
  EXPECT_FALSE(button->GetFace().hasMask);
  EXPECT_FALSE(button->GetFace().Transparent(0, 0));
}

TEST_F(ButtonFacesTest, EmptyingAPopupKeepsItsBarsProtection) {
  auto popup = office::AsPopup(Variant(bar->Controls()->Add(Variant(std::int32_t(10)))));
  for (int i = 0; i < 3; ++i) popup->Controls()->Add(Variant(std::int32_t(1)));
  bar->SetProtection(office::msoBarNoCustomize);
  subClearPopup(popup);
  EXPECT_EQ(popup->Controls()->Count(), 0);
  EXPECT_EQ(bar->Protection(), office::msoBarNoCustomize);
  subClearPopup(nullptr);  // nothing to do
}

}  // namespace
}  // namespace addintest
