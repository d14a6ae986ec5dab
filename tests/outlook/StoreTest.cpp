/*
 * Exercises the mail store kept in an SQLite file: saving, lookup by id, deleting, batches and the
 * transactions behind them. Most tests act through the profile's folders, item collections and
 * items, and some call MailStore directly; several then reopen the profile so that the answers
 * have to come from the file. ReadTurnTest opens further connections to the same file, which show
 * from outside when a handler of the event loop holds a read and when a write is committed. The
 * last test needs no store and feeds cut and altered bytes to the item decoder.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "Fixture.h"
#include "runtime/Convert.h"

namespace outlook::test {
namespace {

using runtime::Variant;

class StoreTest : public ProfileTest {};

// Fills one item with each kind of content that is stored apart from the others: plain text, a
// date, a user property and a recipient with a field of its own. A kind that is lost on the way to
// the file and back then fails its own check.
TEST_F(StoreTest, SavedItemsSurviveReopenWithStableIds) {
  auto contacts = Default(olFolderContacts);
  auto c = contacts->GetItems()->Add();
  c->SetText("FullName", "Bob Stone");
  c->SetText("RadioTelephoneNumber", "bob.stone");
  // Zero is a real date here. Code that treats a zero value as unset would lose it, and the
  // comparison after the reopen would fail.
  c->Set("Birthday", Variant(runtime::Date{0.0}));
  c->GetUserProperties()->Add("Zindo", olYesNo)->SetValue(Variant(true));
  c->Data().recipients.push_back(AddressData{"Eve", "eve@example.com", "SMTP", 2, {{0x5FFF0003u, Variant(std::int32_t{4})}}});
  // An item has neither an id nor a size until its first Save(), so an empty EntryID() marks an
  // item that is not stored yet.
  EXPECT_EQ(c->EntryID(), "");
  EXPECT_EQ(c->Size(), 0);
  c->Save();
  const std::string entry = c->EntryID();
  const std::string folderEntry = contacts->EntryID();
  const std::string storeID = contacts->StoreID();
  // An id is 24 bytes written as 48 upper-case hex digits, for items and folders alike.
  EXPECT_TRUE(std::regex_match(entry, std::regex("[0-9A-F]{48}"))) << entry;
  EXPECT_TRUE(std::regex_match(folderEntry, std::regex("[0-9A-F]{48}"))) << folderEntry;
  EXPECT_GT(c->Size(), 0);
  // The comparison allows only a few units in the last place, so it relies on NowDate() giving the
  // same moment here as during the save.
  EXPECT_DOUBLE_EQ(c->CreationTime(), NowDate());

  Reopen();
  // From here on the test uses only the id strings kept from before the reopen and fetches each
  // object anew.
  auto again = Ns()->GetItemFromID(entry);
  EXPECT_EQ(again->EntryID(), entry);
  EXPECT_EQ(again->Text("FullName"), "Bob Stone");
  EXPECT_EQ(again->Text("RadioTelephoneNumber"), "bob.stone");
  EXPECT_EQ(again->Get("Birthday"), Variant(runtime::Date{0.0}));
  // Added as "Zindo" and found as "zindo": the name lookup ignores case.
  EXPECT_EQ(again->GetUserProperties()->Find("zindo")->Value(), Variant(true));
  // An ASSERT, because the next line indexes element 0 and must not run on an empty list.
  ASSERT_EQ(again->Data().recipients.size(), 1u);
  EXPECT_EQ(again->Data().recipients[0].fields.at(0x5FFF0003u), Variant(std::int32_t{4}));
  EXPECT_EQ(Default(olFolderContacts)->EntryID(), folderEntry);
  EXPECT_EQ(Default(olFolderContacts)->StoreID(), storeID);
  EXPECT_EQ(Ns()->GetFolderFromID(folderEntry)->Name(), "Contacts");
}

TEST_F(StoreTest, StoreFileIsPrivateToItsOwner) {
  struct stat st{};
  ASSERT_EQ(::stat((dir_ + "/profile.db").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the nine permission bits. 0600 lets the owner read
  // and write and gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoreTest, LookupsByIdFollowTheirRules) {
  // Gives the lookups a store that does not hold the note, so a wrong store id can be told from an
  // unknown item id.
  auto second = profile_->AddPersonalStore("Personal Folders");
  auto note = Default(olFolderInbox)->GetItems()->Add();
  note->SetSubject("hello");
  note->Save();
  std::string entry = note->EntryID();
  std::string lower = entry;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, and plain char may be signed.
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  EXPECT_EQ(Ns()->GetItemFromID(lower)->Subject(), "hello");
  EXPECT_EQ(Ns()->GetItemFromID(entry, top_->StoreID())->Subject(), "hello");
  EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID(entry, second->StoreID()); }), kErrNotFound);
  // Hex digits, but far too short for an id: this reports the same error as an id that nobody has.
  EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID("00"); }), kErrNotFound);
  // AddPersonalStore() returns the top folder of the new store, so EntryID() names a folder while
  // StoreID() names the store around it.
  EXPECT_EQ(Ns()->GetFolderFromID(second->EntryID())->Name(), "Personal Folders");
  EXPECT_EQ(ErrorOf([&] { Ns()->GetFolderFromID(second->EntryID(), top_->StoreID()); }), kErrNotFound);

  // The top folders, one per store of the profile, in store order.
  auto tops = Ns()->GetFolders();
  ASSERT_EQ(tops->Count(), 2);
  EXPECT_EQ(tops->Item(Variant("personal folders"))->Name(), "Personal Folders");
  EXPECT_EQ(ErrorOf([&] { tops->Item(Variant("Nowhere")); }), kErrNotFound);
  // A number without a default folder raises 5, unlike the failed lookups by id or name above,
  // which raise kErrNotFound.
  EXPECT_EQ(ErrorOf([&] { Ns()->GetDefaultFolder(7); }), 5);
}

TEST_F(StoreTest, DeletedItemsAreGoneAndTheirIdsNeverReturn) {
  auto items = Default(olFolderContacts)->GetItems();
  auto c = items->Add();
  c->SetText("FullName", "Gone Soon");
  c->Save();
  std::string entry = c->EntryID();
  // A second object for the same stored item, taken before the delete. Its later Save() must
  // notice that the item is gone and not insert it again.
  auto held = Ns()->GetItemFromID(entry);
  c->Delete();

  EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID(entry); }), kErrNotFound);
  held->SetText("FullName", "Changed");
  EXPECT_EQ(ErrorOf([&] { held->Save(); }), kErrNotFound);  // not resurrected
  EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID(entry); }), kErrNotFound);

  auto next = items->Add();
  next->Save();
  // An id built from a row number that SQLite hands out again would come back here, and an old
  // reference would then open a different item.
  EXPECT_NE(next->EntryID(), entry);
}

TEST_F(StoreTest, InjectedSaveFailuresLeaveTheStoreUnchanged) {
  auto items = Default(olFolderContacts)->GetItems();
  auto c = items->Add();
  c->SetText("FullName", "First");
  c->Save();

  // This set is keyed by entry id, so only saves of this one item fail.
  profile_->Fault().failingSaves.insert(c->EntryID());
  c->SetText("FullName", "Second");
  EXPECT_EQ(ErrorOf([&] { c->Save(); }), kErrFailed);
  // The object c still holds "Second" in memory; a new lookup must give what the last successful
  // save stored.
  EXPECT_EQ(Ns()->GetItemFromID(c->EntryID())->Text("FullName"), "First");
  profile_->Fault().failingSaves.clear();

  // A new item has no entry id by which its save could be made to fail, so the whole store is
  // named instead.
  profile_->Fault().failingStoreSaves.insert(top_->StoreID());
  auto n = items->Add();
  EXPECT_EQ(ErrorOf([&] { n->Save(); }), kErrFailed);
  // The failed first save must not leave an id behind, or the item would look stored although the
  // folder still counts only the first contact.
  EXPECT_EQ(n->EntryID(), "");
  EXPECT_EQ(items->Count(), 1);
}

TEST_F(StoreTest, BatchesCommitTogetherOrNotAtAll) {
  auto folder = Default(olFolderContacts);
  {
    // The batch ends with its scope. Without a Commit() its destructor takes back all three saves,
    // although each Save() returned normally.
    MailStore::Batch batch(profile_->Store());
    for (int i = 0; i < 3; ++i) folder->GetItems()->Add()->Save();
  }  // not committed
  EXPECT_EQ(folder->GetItems()->Count(), 0);
  {
    MailStore::Batch batch(profile_->Store());
    for (int i = 0; i < 3; ++i) folder->GetItems()->Add()->Save();
    batch.Commit();
  }
  Reopen();
  EXPECT_EQ(Default(olFolderContacts)->GetItems()->Count(), 3);
}

TEST_F(StoreTest, NamedPropertyIdsOfARolledBackBatchAreNotKept) {
  auto& db = profile_->Store();
  const std::string set = "{00062004-0000-0000-C000-000000000046}";
  // Given out before the batch, so this number must stay the same after the rollback.
  const int kept = db.NamedPropertyId(set, 0x8083);
  int dropped = 0;
  {
    MailStore::Batch batch(db);
    dropped = db.NamedPropertyId(set, 0x8093);
    ASSERT_TRUE(db.NamedPropertyOf(dropped));
  }  // not committed
  // Whatever the store remembers in memory about the new number has to go together with the
  // rolled-back row.
  EXPECT_FALSE(db.NamedPropertyOf(dropped));
  EXPECT_EQ(db.NamedPropertyId(set, 0x8083), kept);
  // The id is free again and goes to the next pair asked for, which the store then reports.
  const int next = db.NamedPropertyId(set, 0x80A3);
  EXPECT_EQ(next, dropped);
  // If the dropped pair were still remembered, this number would report 0x8093 instead of 0x80A3.
  // The store gives the set in folded form, hence Fold() on the expected side.
  EXPECT_EQ(db.NamedPropertyOf(next), std::make_pair(outlook::Fold(set), 0x80A3));
  // After the reopen the same pair must come from the file, which shows that the reused number was
  // written and not just remembered.
  Reopen();
  EXPECT_EQ(profile_->Store().NamedPropertyOf(next), std::make_pair(outlook::Fold(set), 0x80A3));
}

TEST_F(StoreTest, AnItemIsFoundInItsOwnStoreOnlyAlsoAfterARolledBackBatch) {
  auto save = [](const FolderPtr& folder) {
    auto item = folder->GetItems()->Add();
    item->Save();
    return item->EntryID();
  };
  auto contacts = Default(olFolderContacts);
  const std::string entry = save(contacts);
  // Declared outside the batch, because the number is compared after the folder itself has been
  // rolled back.
  std::int64_t droppedFolder = 0;
  {
    MailStore::Batch batch(profile_->Store());
    auto top = profile_->AddPersonalStore("Dropped");
    droppedFolder = top->Id();
    const std::string droppedEntry = save(top);
    // Looks the item up by store while the batch is open, so anything the store remembers about
    // which store this folder belongs to is in place before the rollback.
    EXPECT_EQ(Ns()->GetItemFromID(droppedEntry, top->StoreID())->EntryID(), droppedEntry);
  }  // not committed
  // The rolled-back folder's id goes to the next folder, of another store.
  auto top = profile_->AddPersonalStore("Kept");
  // The checks below prove something only if the number really was reused, so the test stops here
  // otherwise.
  ASSERT_EQ(top->Id(), droppedFolder);
  const std::string keptEntry = save(top);
  EXPECT_EQ(Ns()->GetItemFromID(keptEntry, top->StoreID())->EntryID(), keptEntry);
  EXPECT_EQ(Ns()->GetItemFromID(entry, contacts->StoreID())->EntryID(), entry);
  // Both directions are tried: each item exists, but asking for it in the other one's store must
  // fail.
  EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID(keptEntry, contacts->StoreID()); }), kErrNotFound);
  EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID(entry, top->StoreID()); }), kErrNotFound);
}

TEST_F(StoreTest, ItemsByIndexFollowTheFolderOrderWhileOneIsRead) {
  auto folder = Default(olFolderContacts);
  auto other = Default(olFolderInbox);
  for (const char* name : {"Cy", "Al", "Bo"}) {
    auto c = folder->GetItems()->Add();
    c->SetText("FullName", name);
    c->Save();
  }
  // Taken once and used throughout, so this one collection has to follow the moves and the sort.
  // Cy, Al, Bo becomes Al, Bo, Cy once the first item has gone out and come back.
  auto items = folder->GetItems();
  // Moving an item out and back puts it last.
  items->Item(Variant(std::int32_t(1)))->Move(other);
  auto moved = other->GetItems()->Item(Variant(std::int32_t(1)));
  moved->Move(folder);
  std::vector<std::string> order;
  for (long i = 1; i <= items->Count(); ++i) order.push_back(items->Item(Variant(static_cast<std::int32_t>(i)))->Text("FullName"));
  EXPECT_EQ(order, (std::vector<std::string>{"Al", "Bo", "Cy"}));
  // Positions run from 1 to Count(). With three items, 4 and 0 are the nearest values outside on
  // either side.
  EXPECT_THROW(items->Item(Variant(std::int32_t(4))), runtime::Error);
  EXPECT_THROW(items->Item(Variant(std::int32_t(0))), runtime::Error);
  // The second argument asks for descending order, so Cy comes first where Al was before.
  items->Sort("[FullName]", true);
  EXPECT_EQ(items->Item(Variant(std::int32_t(1)))->Text("FullName"), "Cy");
}

// The reads of one loop turn share one read transaction. A second connection to the file tells
// whether this one holds it: the write lock is free only while nobody reads.
class ReadTurnTest : public ProfileTest {
 protected:
  std::string Path() const { return dir_ + "/profile.db"; }
  // Whether another connection could commit now, without waiting.
  bool OthersCanCommit() const { return Sql("BEGIN EXCLUSIVE; ROLLBACK;"); }
  // Runs the statements on a short-lived connection of its own. No busy timeout is set, so a file
  // locked by the profile makes this return false at once instead of waiting.
  bool Sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Ends a transaction that a failing statement left open. When none is open SQLite just reports
    // an error, which is ignored, so ok keeps the result of the caller's statements.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
  }
  // Runs fn as one handler of the loop, as the mail program runs every input.
  static void InATurn(const std::function<void()>& fn) {
    // Errors raised in a handler are collected by the loop and do not reach the test by
    // themselves. Clearing them first makes the check below count only those of fn.
    loop::ClearUnhandledErrors();
    loop::Current().Post(fn);
    // Tests pass lambdas that capture locals by reference and rely on fn having run when this
    // returns.
    loop::Current().DoEvents();
    EXPECT_TRUE(loop::UnhandledErrors().empty());
    loop::ClearUnhandledErrors();
  }
  std::string SaveContact(const std::string& name) {
    auto c = Default(olFolderContacts)->GetItems()->Add();
    c->SetText("FullName", name);
    c->Save();
    return c->EntryID();
  }
  // Fetches the item by id each time, so every call asks the store again and does not reuse an
  // object that is already loaded.
  std::string Name(const std::string& entry) { return Ns()->GetItemFromID(entry)->Text("FullName"); }
};

TEST_F(ReadTurnTest, TheReadsOfATurnHoldTheFileUntilTheTurnEnds) {
  const std::string entry = SaveContact("Bob Stone");
  EXPECT_EQ(Name(entry), "Bob Stone");  // outside a handler a read stands alone
  EXPECT_TRUE(OthersCanCommit());
  InATurn([&] {
    EXPECT_EQ(Name(entry), "Bob Stone");
    EXPECT_FALSE(OthersCanCommit());
    EXPECT_EQ(Default(olFolderContacts)->GetItems()->Count(), 1);
  });
  EXPECT_TRUE(OthersCanCommit());

  // Another connection commits between two turns; the next turn reads what it wrote.
  {
    // A second store object on the same file. Its update can commit only because the turn before
    // has given up its read.
    MailStore other(Path());
    auto row = other.ItemByEntry(entry);
    ASSERT_TRUE(row);
    row->data.props["FullName"] = Variant("Bob Changed");
    ASSERT_TRUE(other.UpdateItem(row->id, row->data));
  }
  InATurn([&] { EXPECT_EQ(Name(entry), "Bob Changed"); });
}

TEST_F(ReadTurnTest, EachWriteInATurnIsCommittedBeforeItReturns) {
  MailStore other(Path());
  auto& db = profile_->Store();
  const std::int64_t inbox = Default(olFolderInbox)->Id();
  // Turns a missing row into "(gone)", so the delete case can compare text like the others without
  // touching an empty result.
  auto otherName = [&](const std::string& entry) {
    auto row = other.ItemByEntry(entry);
    return row ? runtime::CStr(row->data.props.at("FullName")) : std::string("(gone)");
  };
  // Each case pairs a write on the profile's connection with a question to the other connection
  // that is true only once the write is committed.
  struct Case {
    const char* write;
    std::function<void(const ItemPtr&)> run;
    std::function<bool(const std::string& entry)> seenByOthers;
  };
  const std::vector<Case> cases = {
      {"save", [](const ItemPtr& c) {
         c->SetText("FullName", "Saved");
         c->Save();
       },
       [&](const std::string& e) { return otherName(e) == "Saved"; }},
      {"move", [&](const ItemPtr& c) { c->Move(Default(olFolderInbox)); },
       [&](const std::string& e) { return other.ItemByEntry(e)->folder == inbox; }},
      {"delete", [](const ItemPtr& c) { c->Delete(); }, [&](const std::string& e) { return otherName(e) == "(gone)"; }},
      {"setting", [&](const ItemPtr&) { db.SetSetting("turn", "set"); },
       [&](const std::string&) { return other.Setting("turn") == "set"; }},
      {"batch",
       [&](const ItemPtr& c) {
         MailStore::Batch batch(db);
         c->SetText("FullName", "In a batch");
         c->Save();
         batch.Commit();
       },
       [&](const std::string& e) { return otherName(e) == "In a batch"; }},
  };
  for (const auto& c : cases) {
    // Every case starts with a new contact, because the move and delete cases change where the
    // item is or whether it exists.
    const std::string entry = SaveContact("Bob Stone");
    InATurn([&] {
      auto bob = Ns()->GetItemFromID(entry);  // the turn's read is open
      c.run(bob);
      // On disk already: another connection sees it while the turn goes on.
      EXPECT_TRUE(c.seenByOthers(entry)) << c.write;
      // The std::string makes this compare the text; two const char pointers would compare
      // addresses.
      if (std::string(c.write) == "save") {
        EXPECT_EQ(Name(entry), "Saved");  // and this connection reads it too
      }
    });
  }
}

TEST_F(ReadTurnTest, AFailedReadEndsTheTurnsRead) {
  const std::string good = SaveContact("Bob Stone");
  const std::string damaged = SaveContact("Damaged");
  // Replaces the encoded item with a single byte that cannot be decoded. This has to happen
  // outside a turn, since an open read would keep the other connection from committing.
  ASSERT_TRUE(Sql("UPDATE items SET data=x'00' WHERE entry='" + damaged + "'"));
  InATurn([&] {
    EXPECT_EQ(Name(good), "Bob Stone");
    EXPECT_FALSE(OthersCanCommit());
    EXPECT_EQ(ErrorOf([&] { Ns()->GetItemFromID(damaged); }), kErrFailed);
    // The error must release the file at once and not at the end of the turn, or other connections
    // would stay locked out meanwhile.
    EXPECT_TRUE(OthersCanCommit());
    // The turn reads on, in a read of its own again.
    EXPECT_EQ(Name(good), "Bob Stone");
    EXPECT_FALSE(OthersCanCommit());
  });
}

TEST_F(ReadTurnTest, ABatchInATurnEndsTheReadAndABatchInsideItIsRefused) {
  auto& db = profile_->Store();
  auto contacts = Default(olFolderContacts);
  MailStore other(Path());
  InATurn([&] {
    auto items = contacts->GetItems();
    EXPECT_EQ(items->Count(), 0);  // the turn's read is open
    {
      MailStore::Batch batch(db);
      items->Add()->Save();
      // Reads inside the batch see its own uncommitted save, so the count is 1 before anything is
      // committed.
      EXPECT_EQ(items->Count(), 1);
      // Refused, and the outer batch is still open, not committed.
      EXPECT_EQ(ErrorOf([&] { MailStore::Batch inner(db); }), kErrFailed);
      // Shows that the outer batch still takes saves. The count of 0 after it then proves that the
      // refused inner one committed nothing.
      items->Add()->Save();
    }  // not committed
    EXPECT_EQ(items->Count(), 0);
    {
      MailStore::Batch batch(db);
      items->Add()->Save();
      batch.Commit();
    }
    // Asked through the other connection while the turn still runs: 1 means that only the
    // committed batch reached the file.
    EXPECT_EQ(other.ItemCount(contacts->Id()), 1);
    EXPECT_EQ(items->Count(), 1);
  });
}

TEST(ItemCodec, RejectsDamagedData) {
  ItemData d;
  d.messageClass = "IPM.Contact";
  d.props["FullName"] = Variant("Ann");
  d.userProps.push_back({"X", 1, Variant("y")});
  runtime::Bytes good = EncodeItem(d);
  EXPECT_EQ(DecodeItem(good).props.at("FullName"), Variant("Ann"));
  // Tries every proper prefix, from no bytes up to all but the last one. The decoder must notice
  // even one missing byte at the end and raise kErrFailed, not return a partly filled item.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    runtime::Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_EQ(ErrorOf([&] { DecodeItem(part); }), kErrFailed) << cut;
  }
  runtime::Bytes huge = good;
  // "IPM.Contact" takes 11 bytes and starts at offset 8, so index 19 is the first byte behind it.
  // If EncodeItem() changes what it writes before or within that text, this index must move too.
  huge[8 + 11] = 0xFF;  // the property count after the class text
  EXPECT_EQ(ErrorOf([&] { DecodeItem(huge); }), kErrFailed);
}

}  // namespace
}  // namespace outlook::test
