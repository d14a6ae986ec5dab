/*
 * Checks that the assistant raises an error while absent and, once present, answers alerts through
 * a responder or with the default button. Presence and responder are set through free functions
 * and not on the object, so the fixture puts both back after a test. Alerts are asked directly and
 * by name through the runtime, and both ways are recorded by the same object.
 */
#include <gtest/gtest.h>

#include "office/Assistant.h"
#include "runtime/Error.h"

namespace {

using namespace office;
using runtime::Variant;

Variant I(int v) { return Variant(static_cast<std::int32_t>(v)); }

class AssistantTest : public testing::Test {
 protected:
  void TearDown() override {
    // A presence flag left on would break the test that expects the assistant to be absent by
    // default.
    SetAssistantPresent(false);
    SetAlertResponder(nullptr);
  }
};

TEST_F(AssistantTest, AbsentByDefaultRaises438) {
  EXPECT_FALSE(AssistantPresent());
  try {
    GetAssistant();
    FAIL();
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, 438);
  }
}

TEST_F(AssistantTest, PresentAnswersThroughTheResponderOrTheDefaultButton) {
  SetAssistantPresent(true);
  auto a = GetAssistant();
  runtime::PutProperty(a, "Visible", Variant(true));
  EXPECT_TRUE(a->Visible());
  // Without a responder the default (first) button answers.
  EXPECT_EQ(a->DoAlert("Zindo", "Info", msoAlertButtonOK, msoAlertIconInfo, 0, -1, false), kAnswerOK);
  EXPECT_EQ(a->DoAlert("Zindo", "Q?", msoAlertButtonYesNo, msoAlertIconQuery, 0, -1, false), kAnswerYes);

  std::vector<Alert> asked;
  SetAlertResponder([&](const Alert& al) {
    asked.push_back(al);
    return al.buttons == msoAlertButtonYesNo ? kAnswerNo : kAnswerOK;
  });
  auto answer = runtime::CallMethod(a, "DoAlert", {Variant("Zindo"), Variant("Call?"), I(msoAlertButtonYesNo),
                                                   I(msoAlertIconQuery), I(0), I(-1), Variant(false)});
  EXPECT_EQ(answer, I(kAnswerNo));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Call?");
  EXPECT_EQ(asked[0].icon, msoAlertIconQuery);
  // The object also records the two alerts that the default button answered, so 2 + 1 = 3, while
  // the responder saw only the last.
  EXPECT_EQ(a->Shown().size(), 3u);

  // An answer the balloon does not offer, or a bad button set, is refused.
  SetAlertResponder([](const Alert&) { return kAnswerYes; });
  for (int buttons : {static_cast<int>(msoAlertButtonOK), 42}) {
    try {
      a->DoAlert("t", "x", buttons, 0, 0, -1, false);
      ADD_FAILURE() << buttons;
    } catch (const runtime::Error& e) {
      EXPECT_EQ(e.Number, 5);
    }
  }
}

}  // namespace
