// The add-in library's exports: self-registration for the mail program and the class factory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "com/Com.h"
#include "com/Inproc.h"
#include "support/TempHome.h"
#include "win32/Registry.h"

namespace {

// Loads the built library from the directory named in ZINDO_BUILD_BIN and drives its exports in
// order: register, create an object, release it, unregister. The registry and the class look-up
// are read after both registration calls, so the test shows that the second takes away what the
// first wrote.
constexpr const char* kProgId = "Zindo_for_Outlook.ZindoForOutlook";
constexpr const char* kAddinKey = "Software\\Microsoft\\Office\\Outlook\\Addins\\Zindo_for_Outlook.ZindoForOutlook";

TEST(AddinRegistration, RegistersForTheHostCreatesTheAddinAndUnregisters) {
  testsupport::TempHome home;
  const char* bin = std::getenv("ZINDO_BUILD_BIN");
  // Without the variable the test has to stop here, since a null pointer must not reach
  // std::string.
  ASSERT_TRUE(bin);
  const std::string path = std::string(bin) + "/libZindoOutlook.so";
  auto lib = com::InprocLibrary::Load(path);

  ASSERT_EQ(lib->RegisterServer(), 0);
  using win32::HKEY_CURRENT_USER;
  EXPECT_EQ(win32::reg::ReadString(HKEY_CURRENT_USER, kAddinKey, "FriendlyName"), "Zindo\u2122 for Outlook");
  EXPECT_EQ(win32::reg::ReadString(HKEY_CURRENT_USER, kAddinKey, "Description"), "Zindo\u2122 for Outlook\r\n");
  EXPECT_EQ(win32::reg::ReadDword(HKEY_CURRENT_USER, kAddinKey, "LoadBehavior"), 3u);
  com::Registration reg = com::LookupClass(kProgId);
  EXPECT_EQ(reg.kind, com::Registration::InprocServer);
  EXPECT_EQ(reg.path, path);

  EXPECT_EQ(lib->CanUnloadNow(), 0);
  // The id is given in lower case while kProgId has capitals, so finding the class must not depend
  // on case.
  runtime::ObjectPtr addin = lib->Create("zindo_for_outlook.zindoforoutlook");
  ASSERT_NE(addin, nullptr);
  EXPECT_EQ(addin->TypeName(), "ZindoForOutlook");
  // 0 allows unloading. The one live object turns the answer to 1 until its last reference is
  // dropped.
  EXPECT_EQ(lib->CanUnloadNow(), 1);
  addin.reset();
  EXPECT_EQ(lib->CanUnloadNow(), 0);
  EXPECT_THROW(lib->GetClassObject("Zindo_for_Outlook.Other"), runtime::Error);

  ASSERT_EQ(lib->UnregisterServer(), 0);
  EXPECT_FALSE(win32::reg::KeyExists(HKEY_CURRENT_USER, kAddinKey));
  EXPECT_EQ(com::LookupClass(kProgId).kind, com::Registration::None);
}

}  // namespace
