/*
 * Gives each test its own profile database and drives posted events by hand through Pump, so no
 * test waits for real time.
 */
#pragma once
// A fresh profile in a private folder with one mailbox, on the loop's virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "support/ErrorOf.h"

namespace outlook::test {

// 2026-03-10 12:00:00 UTC.
inline constexpr loop::Millis kStartWall = 1773144000000LL;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/outlook-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    loop::Current().UseVirtualClock(kStartWall);
    Reopen();
    top_ = profile_->AddMailbox("Mailbox - Ann Lee", "Ann Lee", "ann@example.com");
  }
  // The profile goes first, then what it posted is run, and only then is its folder deleted.
  void TearDown() override {
    profile_.reset();
    Pump();
    std::filesystem::remove_all(dir_);
  }
  // Closes the old profile before opening the same database again. top_ is not renewed and still
  // belongs to the earlier profile.
  void Reopen() {
    profile_.reset();
    profile_ = Profile::Open(dir_ + "/profile.db");
  }
  std::shared_ptr<NameSpace> Ns() { return profile_->App()->GetNamespace("MAPI"); }
  FolderPtr Default(int n) { return Ns()->GetDefaultFolder(n); }
  static void Pump() { loop::Current().Advance(0); }

  std::string dir_;
  ProfilePtr profile_;
  FolderPtr top_;
};

}  // namespace outlook::test
