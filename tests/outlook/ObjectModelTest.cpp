/*
 * Checks the object model as add-ins use it, both through typed calls and by member name: items,
 * folders, mail bodies, inspectors, recipients, links, replies and sending. Most tests take the
 * application from the fixture's profile, create items and read back what they hold. Failures are
 * checked by number through ErrorOf, which gives 0 when nothing was raised. Some tests replace
 * factories or switches that belong to the whole process, and these are put back before the test
 * ends.
 */
#include "Fixture.h"
#include "office/Assistant.h"
#include "office/CommandBars.h"
#include "runtime/Collection.h"
#include "word/Document.h"

namespace outlook::test {
namespace {

using runtime::CallMethod;
using runtime::GetProperty;
using runtime::PutProperty;
using runtime::Variant;

class ObjectModelTest : public ProfileTest {};

// An item knows its folder before it is stored there, but its entry ID stays empty until it is
// saved. A new mail belongs to Drafts, while a post goes to the Inbox.
TEST_F(ObjectModelTest, CreateItemGivesUnsavedItemsInTheirDefaultFolders) {
  auto app = profile_->App();
  struct Case {
    int type;
    const char* cls;
    const char* folder;
    const char* typeName;
  } cases[] = {{olMailItem, "IPM.Note", "Drafts", "MailItem"},
               {olAppointmentItem, "IPM.Appointment", "Calendar", "AppointmentItem"},
               {olContactItem, "IPM.Contact", "Contacts", "ContactItem"},
               {olJournalItem, "IPM.Activity", "Journal", "JournalItem"},
               {olPostItem, "IPM.Post", "Inbox", "PostItem"}};
  for (const auto& c : cases) {
    auto item = app->CreateItem(c.type);
    EXPECT_EQ(item->MessageClass(), c.cls);
    EXPECT_EQ(item->TypeName(), c.typeName);
    EXPECT_EQ(item->Folder()->Name(), c.folder);
    EXPECT_EQ(item->EntryID(), "");
    EXPECT_EQ(item->Subject(), "");
  }
  EXPECT_EQ(ErrorOf([&] { app->CreateItem(9); }), 5);
  EXPECT_EQ(ErrorOf([&] { app->GetNamespace("OTHER"); }), 5);
  // Any case of the name gives the same namespace object, not an equal copy.
  EXPECT_EQ(app->GetNamespace("mapi"), app->GetNamespace("MAPI"));
}

TEST_F(ObjectModelTest, MembersAnswerByNameAndClassesKeepTheirOwn) {
  auto app = profile_->App();
  auto ns = CallMethod(app, "GetNamespace", {Variant("MAPI")}).Obj();
  // 10 is Outlook's number for the contacts folder, and 2 below its type for a contact item;
  // callers by name pass such bare numbers.
  auto contacts = CallMethod(ns, "GetDefaultFolder", {Variant(std::int32_t{10})}).Obj();
  EXPECT_EQ(GetProperty(contacts, "DefaultItemType"), Variant(std::int32_t{olContactItem}));
  auto contact = CallMethod(app, "CreateItem", {Variant(std::int32_t{2})}).Obj();
  PutProperty(contact, "FullName", Variant("Bob Stone"));
  PutProperty(contact, "radiotelephonenumber", Variant("bob.stone"));
  CallMethod(contact, "Save");
  EXPECT_EQ(GetProperty(contact, "FileAs"), Variant("Bob Stone"));  // defaults to the full name
  EXPECT_EQ(GetProperty(GetProperty(contact, "Parent").Obj(), "Name"), Variant("Contacts"));
  // Looks the contact up again by its ID, which works only because it was saved above.
  auto found = CallMethod(ns, "GetItemFromID", {GetProperty(contact, "EntryID")}).Obj();
  EXPECT_EQ(GetProperty(found, "RadioTelephoneNumber"), Variant("bob.stone"));

  EXPECT_EQ(ErrorOf([&] { GetProperty(contact, "Start"); }), 438);  // not a contact's
  EXPECT_EQ(ErrorOf([&] { GetProperty(ns, "Name"); }), 438);       // ends a path walk upwards
  // The parent of a mailbox's top folder is the namespace, recognised here by its Type.
  EXPECT_EQ(GetProperty(GetProperty(top_, "Parent").Obj(), "Type"), Variant("MAPI"));
  // 450 marks a member that exists but cannot be set, against 438 for a name the object does not
  // have.
  EXPECT_EQ(ErrorOf([&] { PutProperty(contact, "EntryID", Variant("00")); }), 450);
  auto appt = app->CreateItem(olAppointmentItem);
  // Text is converted when it reads as a date; "soon" does not and raises 13, type mismatch.
  EXPECT_EQ(ErrorOf([&] { appt->Set("Start", Variant("soon")); }), 13);
  appt->Set("Start", Variant("2026-03-10 09:00"));
  appt->Set("Duration", Variant(std::int32_t{90}));
  // End follows from start and duration: 09:00 plus 90 minutes is 10:30, or 10.5 / 24 of the day.
  EXPECT_EQ(GetProperty(appt, "End"), Variant(runtime::Date{DateSerial(2026, 3, 10) + 10.5 / 24}));
  EXPECT_EQ(GetProperty(appt, "BusyStatus"), Variant(std::int32_t{olBusy}));
}

TEST_F(ObjectModelTest, MemberNamesMatchInAnyCaseWithUnicodeFolding) {
  auto contact = profile_->App()->CreateItem(olContactItem);
  contact->Set("FULLNAME", Variant("Bob Stone"));
  contact->Set("pagernumber", Variant("555 01"));
  contact->Save();
  auto appt = profile_->App()->CreateItem(olAppointmentItem);
  appt->Set("start", Variant("2026-03-10 09:00"));
  appt->Set("\xC5\xBFTART", Variant("2026-03-10 09:00"));  // a long s folds as an s
  appt->Set("dUrAtIoN", Variant(std::int32_t{45}));
  // Names must match in full once folded: "Pager" is too short and "PagerNumbers" too long.
  // Folding does not strip accents, so the form with an umlaut fails as well. The very long name
  // must be refused like any other unknown one.
  struct Case {
    ItemPtr item;
    const char* name;
    Variant want;  // Empty: the name raises 438
  } cases[] = {
      {contact, "FullName", Variant("Bob Stone")},
      {contact, "fullname", Variant("Bob Stone")},
      {contact, "FILEAS", Variant("Bob Stone")},  // falls back on the full name
      {contact, "PagerNumber", Variant("555 01")},
      {contact, "\xC5\xBFubject", Variant("")},
      {contact, "messageclass", Variant("IPM.Contact")},
      {contact, "ENTRYid", Variant(contact->EntryID())},
      {contact, "Pager", Variant()},
      {contact, "PagerNumbers", Variant()},
      {contact, "P\xC3\xA4gerNumber", Variant()},
      {contact, "start", Variant()},  // an appointment's
      {contact, "BusinessTelephoneNumberBusinessTelephoneNumberBusinessTelephoneNumber", Variant()},
      {appt, "DURATION", Variant(std::int32_t{45})},
      {appt, "isrecurring", Variant(false)},
      {appt, "\xC5\xBFTART", Variant(runtime::Date{DateSerial(2026, 3, 10) + 9.0 / 24})},
      {appt, "end", Variant(runtime::Date{DateSerial(2026, 3, 10) + 9.75 / 24})},
  };
  for (const auto& c : cases) {
    // An unknown name has to fail in both directions, reading and writing.
    if (c.want.IsEmpty()) {
      EXPECT_EQ(ErrorOf([&] { c.item->Get(c.name); }), 438) << c.name;
      EXPECT_EQ(ErrorOf([&] { c.item->Set(c.name, Variant("x")); }), 438) << c.name;
    } else {
      EXPECT_EQ(c.item->Get(c.name), c.want) << c.name;
    }
  }
  // The read-only check works on the folded name too, even with a long s in it.
  EXPECT_EQ(ErrorOf([&] { contact->Set("entryID", Variant("00")); }), 450);
  EXPECT_EQ(ErrorOf([&] { contact->Set("\xC5\xBFize", Variant(1)); }), 450);
  EXPECT_EQ(ErrorOf([&] { appt->Set("ISRECURRING", Variant(true)); }), 450);
  auto mail = profile_->App()->CreateItem(olMailItem);
  // Setting the HTML also changes the plain body, and the two names need not be written in their
  // usual case.
  mail->Set("htmlbody", Variant("<html><body>Hi</body></html>"));
  EXPECT_EQ(mail->Get("BODY"), Variant("Hi"));
}

// The numbers are the expected errors, where 0 means that the member answers. BodyFormat appears
// with version 10 and MarkForDownload with 11, while RemoteStatus is there in all three.
TEST_F(ObjectModelTest, VersionGatesMailMembers) {
  struct Case {
    const char* version;
    long bodyFormat;
    long markForDownload;
  } cases[] = {{"9.0.0.2711", 438, 438}, {"10.0.0.2627", 0, 438}, {"11.0.5510", 0, 0}};
  for (const auto& c : cases) {
    // Takes effect on the open profile, so each round needs only a new mail and no reopening.
    profile_->SetVersion(c.version);
    EXPECT_EQ(profile_->App()->Version(), c.version);
    auto mail = profile_->App()->CreateItem(olMailItem);
    EXPECT_EQ(ErrorOf([&] { GetProperty(mail, "BodyFormat"); }), c.bodyFormat) << c.version;
    EXPECT_EQ(ErrorOf([&] { GetProperty(mail, "MarkForDownload"); }), c.markForDownload) << c.version;
    EXPECT_EQ(ErrorOf([&] { GetProperty(mail, "RemoteStatus"); }), 0) << c.version;
  }
}

TEST_F(ObjectModelTest, MailBodiesAndEditorTypes) {
  auto app = profile_->App();
  auto mail = app->CreateItem(olMailItem);
  EXPECT_EQ(mail->Text("HTMLBody"), "<html><body></body></html>");
  mail->SetBody("a < b\r\nline");
  // Plain text is escaped on its way into HTML, and each line break becomes a <br>.
  EXPECT_EQ(mail->Text("HTMLBody"), "<html><body>a &lt; b<br>line</body></html>");
  mail->SetText("HTMLBody", "<html><body><p>Hi &amp; bye</p><br>x</body></html>");
  // In the other direction entities are decoded, and the end of the paragraph and the <br> give
  // one line break each, hence the empty line.
  EXPECT_EQ(mail->Body(), "Hi & bye\r\n\r\nx");

  struct Case {
    int format;
    bool word;
    int editor;
  } cases[] = {{olFormatPlain, false, olEditorText}, {olFormatHTML, false, olEditorHTML},
               {olFormatRichText, false, olEditorRTF}, {olFormatHTML, true, olEditorWord}};
  int wordDocs = 0;
  // Counts the documents made. What it returns matters only in being an object, as the test asks
  // no more than whether WordEditor is null.
  SetWordEditorFactory([&](const InspectorPtr&) {
    ++wordDocs;
    return runtime::ObjectPtr(std::make_shared<runtime::Collection>());
  });
  for (const auto& c : cases) {
    profile_->SetMailFormat(c.format);
    // The Word setting wins over the mail format: the last case asks for HTML and still gets the
    // Word editor.
    profile_->SetWordEditor(c.word);
    auto m = app->CreateItem(olMailItem);
    auto insp = m->GetInspector();
    EXPECT_EQ(insp->EditorType(), c.editor);
    EXPECT_EQ(insp->WordEditor() != nullptr, c.word);
    EXPECT_EQ(insp->WindowState(), olNormalWindow);
  }
  // Four inspectors were opened, but only the one with Word on may call the factory.
  EXPECT_EQ(wordDocs, 1);
  // The factory refers to the local wordDocs and must not stay installed after the test returns.
  SetWordEditorFactory(nullptr);
}

// Three requests lead to two calls of the factory: the explorer keeps the bars it was given, and
// the inspector gets others.
TEST_F(ObjectModelTest, WindowsHandOutTheirOwnCommandBars) {
  int made = 0;
  SetCommandBarsFactory([&](const runtime::ObjectPtr&) {
    ++made;
    return runtime::ObjectPtr(std::make_shared<runtime::Collection>());
  });
  auto e = profile_->App()->GetExplorers()->Add(Default(olFolderInbox), 0);
  auto bars = GetProperty(e, "CommandBars").Obj();
  EXPECT_TRUE(bars);
  EXPECT_EQ(GetProperty(e, "CommandBars").Obj(), bars);
  auto insp = profile_->App()->CreateItem(olContactItem)->GetInspector();
  EXPECT_NE(insp->CommandBars(), bars);
  EXPECT_EQ(made, 2);
  // Removes the factory while the counter it refers to still exists.
  SetCommandBarsFactory(nullptr);
}

// No factory is installed here, so the bars and the document must come from the real layers, which
// the casts to their classes prove.
TEST_F(ObjectModelTest, WindowsUseTheOfficeAndWordLayersByDefault) {
  auto app = profile_->App();
  auto e = app->GetExplorers()->Add(Default(olFolderInbox), 0);
  auto bars = std::dynamic_pointer_cast<office::CommandBars>(e->CommandBars());
  ASSERT_TRUE(bars);
  // The first argument, the control type, is left empty, so the control is looked for by its ID.
  EXPECT_TRUE(bars->FindControl(Variant(), Variant(std::int32_t{30131})));
  profile_->SetWordEditor(true);
  auto mail = app->CreateItem(olMailItem);
  mail->SetBody("first\r\nsecond");
  auto insp = mail->GetInspector();
  auto ibars = std::dynamic_pointer_cast<office::CommandBars>(insp->CommandBars());
  ASSERT_TRUE(ibars);
  EXPECT_TRUE(ibars->FindControl(Variant(), Variant(std::int32_t{30141})));
  auto doc = std::dynamic_pointer_cast<word::Document>(GetProperty(insp, "WordEditor").Obj());
  ASSERT_TRUE(doc);
  // Two lines of body text become two paragraphs in the document.
  EXPECT_EQ(doc->ParagraphList().size(), 2u);
  EXPECT_EQ(insp->WordEditor(), doc);

  // A switch for the whole process, not for the profile. With it off, the member is missing
  // altogether and raises 438 instead of giving null.
  office::SetAssistantPresent(true);
  EXPECT_TRUE(GetProperty(app, "Assistant").Obj());
  office::SetAssistantPresent(false);
  EXPECT_EQ(ErrorOf([&] { GetProperty(app, "Assistant"); }), 438);
}

TEST_F(ObjectModelTest, SharedFoldersAndTheCurrentUser) {
  // The last argument marks the mailbox as another user's: it can be reached through a recipient
  // but is not listed among the folders.
  profile_->AddMailbox("Mailbox - Carl Berg", "Carl Berg", "carl@example.com", true);
  auto ns = Ns();
  EXPECT_EQ(ns->GetFolders()->Count(), 1);  // another user's mailbox is not among them
  // The name is matched without regard to case.
  auto r = ns->CreateRecipient("carl berg");
  EXPECT_TRUE(r->Resolve());
  auto inbox = ns->GetSharedDefaultFolder(r, olFolderInbox);
  EXPECT_EQ(inbox->Name(), "Inbox");
  // The inbox lies in the other mailbox's own store, although it has the same name as Ann's.
  EXPECT_NE(inbox->StoreID(), top_->StoreID());
  EXPECT_EQ(GetProperty(inbox->Parent(), "Name"), Variant("Mailbox - Carl Berg"));

  auto nobody = ns->CreateRecipient("Nobody");
  EXPECT_FALSE(nobody->Resolve());
  // A recipient that did not resolve has no mailbox to look in.
  EXPECT_EQ(ErrorOf([&] { ns->GetSharedDefaultFolder(nobody, olFolderInbox); }), kErrNotFound);
  // From here on the call fails for a resolved recipient too, with the same error as for an
  // unknown one, so a caller cannot tell them apart by number.
  profile_->Fault().sharedFolderFails = true;
  EXPECT_EQ(ErrorOf([&] { ns->GetSharedDefaultFolder(r, olFolderInbox); }), kErrNotFound);

  EXPECT_EQ(ns->CurrentUser()->Name(), "Ann Lee");
  EXPECT_EQ(ns->CurrentUser()->Address(), "ann@example.com");
  // The calendar's parent names the user.
  EXPECT_EQ(GetProperty(Default(olFolderCalendar)->Parent(), "Name"), Variant("Mailbox - Ann Lee"));

  // The start folder is the Inbox until it is set, and a change counts at once.
  EXPECT_EQ(profile_->StartFolder()->Name(), "Inbox");
  profile_->SetStartFolder(olFolderContacts);
  EXPECT_EQ(profile_->StartFolder()->Name(), "Contacts");

  EXPECT_EQ(ns->PickFolder(), nullptr);  // nobody to ask: as Cancel
  profile_->SetFolderChooser([this] { return Default(olFolderJournal); });
  // Compares pointers: asking twice for a default folder gives the same object.
  EXPECT_EQ(ns->PickFolder(), Default(olFolderJournal));
}

TEST_F(ObjectModelTest, JournalLinksAndMeetingAppointments) {
  auto app = profile_->App();
  auto contact = app->CreateItem(olContactItem);
  contact->SetText("FullName", "Bob Stone");
  auto journal = app->CreateItem(olJournalItem);
  auto links = journal->GetLinks();
  // A link refers to the contact by its entry ID, which an unsaved contact lacks.
  EXPECT_EQ(ErrorOf([&] { links->Add(contact); }), 5);  // not saved yet
  contact->Save();
  auto link = links->Add(contact);
  EXPECT_EQ(GetProperty(link, "Name"), Variant("Bob Stone"));
  EXPECT_EQ(GetProperty(GetProperty(link, "Item").Obj(), "EntryID"), Variant(contact->EntryID()));
  EXPECT_EQ(ErrorOf([&] { links->Add(journal); }), 5);
  profile_->Fault().linksRefuse = true;
  EXPECT_EQ(ErrorOf([&] { links->Add(contact); }), 5);
  // The refused calls left nothing behind; only the one good link counts.
  EXPECT_EQ(links->Count(), 1);

  // Moves the clock on by a minute, so a start time left from the item's creation would not equal
  // NowDate below.
  loop::Current().Advance(60000);
  journal->StartTimer();
  journal->SetText("Type", "Zindo Phone Call");
  EXPECT_DOUBLE_EQ(journal->DateOf("Start"), NowDate());

  auto meeting = Default(olFolderInbox)->GetItems()->AddOfClass("IPM.Schedule.Meeting.Request");
  meeting->Data().props["Subject"] = Variant("Review");
  meeting->Data().props["Start"] = Variant(runtime::Date{DateSerial(2026, 3, 11) + 0.5});
  // With false the appointment is built from the request's properties and not stored. With true it
  // is saved, and a later call with false finds that saved one instead of building another.
  auto appt = meeting->GetAssociatedAppointment(false);
  EXPECT_EQ(appt->MessageClass(), "IPM.Appointment");
  EXPECT_EQ(appt->Subject(), "Review");
  EXPECT_FALSE(appt->IsSaved());
  auto saved = meeting->GetAssociatedAppointment(true);
  EXPECT_EQ(meeting->GetAssociatedAppointment(false)->EntryID(), saved->EntryID());
  // The method belongs to meeting requests; on a contact its name is unknown.
  EXPECT_EQ(ErrorOf([&] { CallMethod(contact, "GetAssociatedAppointment", {Variant(false)}); }), 438);
}

// The display name is worked out in steps: empty at first, then FileAs, then the full name once
// there is one, until a name set by hand replaces them all.
TEST_F(ObjectModelTest, ContactDisplayNameCanDifferFromFullName) {
  auto c = profile_->App()->CreateItem(olContactItem);
  EXPECT_EQ(c->DisplayName(), "");
  c->SetText("FileAs", "Stone, Bob");
  EXPECT_EQ(c->DisplayName(), "Stone, Bob");
  c->SetText("FullName", "Bob Stone");
  EXPECT_EQ(c->DisplayName(), "Bob Stone");
  c->SetDisplayName("B. Stone");
  c->Save();
  // Read through a new lookup by ID, so the name must have been stored with the contact.
  EXPECT_EQ(Ns()->GetItemFromID(c->EntryID())->DisplayName(), "B. Stone");
  // A date never set reads as the special value kNoDate, not as an empty Variant.
  EXPECT_EQ(c->Get("Birthday"), Variant(runtime::Date{kNoDate}));
}

}  // namespace
}  // namespace outlook::test

namespace outlook::test {
namespace {

TEST_F(ObjectModelTest, ReplyQuotesAfterARuleAndSendFilesTheMail) {
  auto app = profile_->App();
  auto inbox = Default(olFolderInbox)->GetItems();
  auto mail = inbox->Add();
  mail->SetSubject("Lunch");
  mail->SetText("HTMLBody", "<html><body>Noon?</body></html>");
  // The sender is put directly into the item's data, so the mail looks received; Reply takes its
  // recipient from here.
  mail->Data().sender = AddressData{"Carl Berg", "carl@example.com", "SMTP", 1, {}};
  mail->Save();
  auto reply = mail->Reply();
  EXPECT_EQ(reply->Subject(), "RE: Lunch");
  EXPECT_EQ(reply->Text("To"), "Carl Berg <carl@example.com>");
  const std::string html = reply->Text("HTMLBody");
  ASSERT_NE(html.find("<HR"), std::string::npos);
  // The position in the text is what counts: the rule must stand before the quoted message.
  EXPECT_LT(html.find("<HR"), html.find("Noon?"));
  EXPECT_EQ(reply->GetInspector()->EditorType(), olEditorHTML);

  // The handler below holds this by reference, so changing it between the two sends changes the
  // answer without a new connection.
  bool cancel = true;
  std::vector<std::string> sent;
  // conn is declared after the locals its handler refers to and is destroyed before them.
  auto conn = app->OnItemSend.Connect([&](const ItemPtr& i, bool& c) {
    sent.push_back(i->Subject());
    c = cancel;
  });
  reply->Send();
  // The refused send leaves the reply unsaved, and it can be sent again.
  EXPECT_FALSE(reply->IsSaved());
  cancel = false;
  reply->Send();
  // The event is raised for both attempts, but only the second one files the mail.
  EXPECT_EQ(sent, (std::vector<std::string>{"RE: Lunch", "RE: Lunch"}));
  EXPECT_EQ(Default(olFolderSentMail)->GetItems()->Count(), 1);
}

// Works without the fixture, as it needs ZINDO_HOME pointing to a folder of its own.
TEST(ProfilePath, LiesInTheConfigurationFolderUnderZindoHome) {
  char tmpl[] = "/tmp/outlook-home-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const char* old = std::getenv("ZINDO_HOME");
  // Copied at once, since setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("ZINDO_HOME", tmpl, 1);
  std::string path = Profile::PathFor("Default");
  EXPECT_EQ(path, std::string(tmpl) + "/config/profiles/Default.db");
  {
    // Nothing above creates config/profiles, so opening has to succeed without it. The inner block
    // closes the database before its folder is deleted.
    auto p = Profile::Open(path);
    EXPECT_EQ(p->Store().Stores().size(), 0u);  // opening seeds nothing
    EXPECT_EQ(ErrorOf([&] { p->App()->GetNamespace("MAPI")->GetDefaultFolder(olFolderInbox); }), kErrNotFound);
  }
  // An unset variable must become unset again, not empty, so the two cases are kept apart.
  if (old) ::setenv("ZINDO_HOME", saved.c_str(), 1);
  else ::unsetenv("ZINDO_HOME");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace outlook::test
