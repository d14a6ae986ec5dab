/*
 * Installs the process-wide state that the forms tests run on, takes it out again, and makes a
 * handler error still recorded at the end fail its test.
 */
#pragma once
#include <gtest/gtest.h>

#include "forms/Controls.h"
#include "forms/Driver.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "support/ErrorOf.h"

// A fresh loop on the virtual clock, scripted boxes, and a clean slate of forms afterwards.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop::Loop::SetCurrent(&loop);
    loop.UseVirtualClock(0);
    forms::SetResponder(boxes);
    forms::SetFailureHook([](const std::string& why) { ADD_FAILURE() << why; });
    forms::ClearShownBoxes();
    forms::driver::ClearUnhandledErrors();
  }
  void TearDown() override {
    // Runs before the list is cleared, so a test that provokes an error on purpose has to check
    // and clear it itself.
    for (auto& e : forms::UnhandledErrors())
      ADD_FAILURE() << "unhandled error " << e.Number << ": " << e.Description;
    forms::ClearUnhandledErrors();
    forms::ResetForTests();
    forms::driver::ClearQueue();
    forms::driver::ClearHeldBoxes();
    forms::SetResponder(nullptr);
    forms::SetFailureHook(nullptr);
    forms::SetTextMeasure(nullptr);
    // The loop is a member of this fixture and dies with it, so it must not stay the current one.
    loop::Loop::SetCurrent(nullptr);
  }
  loop::Loop loop;
  std::shared_ptr<forms::ScriptedResponder> boxes = std::make_shared<forms::ScriptedResponder>();
};

