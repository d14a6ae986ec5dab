/*
 * Fills an empty profile with demo content through the mail program's own object model: the
 * helpers add an item to a folder's item list, set its members and hand it back. The mailbox is
 * made first, because the default folders that receive the items are looked up after it. Contacts
 * and mails come back from their helpers saved, while appointments come back unsaved, so that
 * attendees or a recurrence can still be written into their data before Save. Senders, recipients
 * and tracking values go straight into the item's data. Appointment and journal dates are counted
 * from the current day, so the calendar looks fresh whenever seeding runs.
 */
#include "SampleProfile.h"

#include <cstdint>
#include <string>
#include <vector>

#include "outlook/Values.h"

namespace outlooksim {

using outlook::AddressData;
using outlook::FolderPtr;
using outlook::ItemPtr;
using runtime::Variant;

namespace {

// These are MAPI property tags: the low 16 bits give the value type, 0x001E for text and 0x0003
// for a 32-bit integer. The variant stored under a tag has to match that type, so the two names
// take strings and the status an int32.
constexpr std::uint32_t kReceivedByName = 0x0040001E;
constexpr std::uint32_t kReceivedByAddress = 0x0076001E;
constexpr std::uint32_t kTrackStatus = 0x5FFF0003;

Variant At(double date) { return Variant(runtime::Date{date}); }
// A date counts days, so hours become a fraction of one: 12.5 / 24 is about 0.5208, and added to a
// whole day it means 12:30.
double Hours(double h) { return h / 24.0; }

// On a mail, type 1 is a To recipient and 2 a Cc recipient.
AddressData Entry(const std::string& name, const std::string& address, int type = 1) {
  AddressData a;
  a.name = name;
  a.address = address;
  a.recipientType = type;
  return a;
}

// An empty email or zindoName means that the contact has none. Use "" for that and not null, since
// AddContact reads the first character of both. The struct holds bare pointers, so the texts must
// outlive it, as literals do.
struct ContactSeed {
  const char* fullName;
  const char* email;
  const char* zindoName;
  std::vector<std::pair<const char*, const char*>> fields;
};

ItemPtr AddContact(const FolderPtr& folder, const ContactSeed& c) {
  auto item = folder->GetItems()->Add(outlook::olContactItem);
  item->SetText("FullName", c.fullName);
  if (*c.email) {
    item->SetText("Email1Address", c.email);
    item->SetText("Email1AddressType", "SMTP");
  }
  // The Zindo name lives in the contact's radio telephone field. Without a name the field is left
  // untouched, not set to an empty text.
  if (*c.zindoName) item->SetText("RadioTelephoneNumber", c.zindoName);
  for (const auto& [member, value] : c.fields) item->SetText(member, value);
  item->Save();
  return item;
}

// A mail is either plain or HTML: when html is given, body is ignored and BodyFormat is not set
// here.
ItemPtr AddMail(const FolderPtr& folder, const AddressData& from, const std::string& subject,
                const std::string& body, const std::vector<AddressData>& cc = {}, const std::string& html = {}) {
  auto item = folder->GetItems()->Add(outlook::olMailItem);
  item->SetSubject(subject);
  item->SetText("To", std::string(kSampleOwner) + " <" + kSampleAddress + ">");
  if (html.empty()) {
    item->Set("BodyFormat", Variant(std::int32_t{outlook::olFormatPlain}));
    item->SetBody(body);
  } else {
    item->SetText("HTMLBody", html);
  }
  // The reference leads into the item's own data, so what is written below must come before Save
  // to be stored with the mail.
  auto& d = item->Data();
  d.sender = from;
  d.recipients.push_back(Entry(kSampleOwner, kSampleAddress, 1));
  for (const auto& c : cc) d.recipients.push_back(c);
  d.mapi[kReceivedByName] = Variant(kSampleOwner);
  d.mapi[kReceivedByAddress] = Variant(kSampleAddress);
  item->Save();
  return item;
}

// start is a date and hours a length. The appointment is returned unsaved: the caller must call
// Save, after adding whatever else belongs to it.
ItemPtr AddAppointment(const FolderPtr& calendar, const std::string& subject, double start, double hours,
                       int busy, const std::string& location = {}) {
  auto item = calendar->GetItems()->Add(outlook::olAppointmentItem);
  item->SetSubject(subject);
  item->Set("Start", At(start));
  // For today + Hours(10) and a length of 1 the end is today + 10/24 + 1/24, which is 11:00.
  item->Set("End", At(start + Hours(hours)));
  item->Set("BusyStatus", Variant(static_cast<std::int32_t>(busy)));
  if (!location.empty()) item->SetText("Location", location);
  return item;
}

// A meeting keeps its organizer as recipient 1, then the attendees with their answers.
void AddAttendees(const ItemPtr& meeting, const std::vector<std::pair<AddressData, int>>& attendees) {
  auto& d = meeting->Data();
  d.recipients.push_back(Entry(kSampleOwner, kSampleAddress, 1));
  // The binding is by value: the answer is written into a copy, as the list is const and its
  // entries may serve elsewhere.
  for (auto [a, status] : attendees) {
    a.fields[kTrackStatus] = Variant(static_cast<std::int32_t>(status));
    d.recipients.push_back(a);
  }
}

}  // namespace

// Looks at stores and not at items, so a profile with a mailbox that holds nothing already counts
// as filled.
bool ProfileIsEmpty(outlook::Profile& profile) { return profile.Store().Stores().empty(); }

void SeedSampleProfile(outlook::Profile& profile) {
  FolderPtr top = profile.AddMailbox(std::string("Mailbox - ") + kSampleOwner, kSampleOwner, kSampleAddress);
  auto ns = profile.App()->GetNamespace("MAPI");
  FolderPtr contacts = ns->GetDefaultFolder(outlook::olFolderContacts);
  FolderPtr inbox = ns->GetDefaultFolder(outlook::olFolderInbox);
  FolderPtr calendar = ns->GetDefaultFolder(outlook::olFolderCalendar);
  FolderPtr journal = ns->GetDefaultFolder(outlook::olFolderJournal);
  profile.SetAddressBook(contacts, true);

  // These entries have type 1 and serve both as mail senders and as meeting attendees.
  AddressData tom = Entry("Tom Harlow", "tom.harlow@example.com");
  AddressData lena = Entry("Lena Kovač", "lena@example.net");
  AddressData piet = Entry("Piet de Vries", "piet.devries@example.nl");
  AddressData jonas = Entry("Jonas Weber", "jonas.weber@example.de");

  // Kept, because the journal entry further down links to this contact, which AddContact has saved
  // by then.
  auto tomContact = AddContact(contacts, {"Tom Harlow", "tom.harlow@example.com", "tom.harlow",
                                          {{"BusinessTelephoneNumber", "+44 20 7987 6543"},
                                           {"HomeTelephoneNumber", "+44 20 7123 4567"},
                                           {"MobileTelephoneNumber", "+44 7700 900123"},
                                           {"BusinessAddressCity", "London"},
                                           {"BusinessAddressCountry", "United Kingdom"}}});
  AddContact(contacts, {"Lena Kovač", "lena@example.net", "lena.kovac",
                        {{"MobileTelephoneNumber", "+385 91 123 4567"}, {"BusinessAddressCity", "Zagreb"}}});
  // Known to the client, but without a Zindo name yet: the background matching finds them.
  AddContact(contacts, {"Piet de Vries", "piet.devries@example.nl", "",
                        {{"BusinessTelephoneNumber", "+31 30 123 4567"}, {"BusinessAddressCity", "Utrecht"}}});
  AddContact(contacts, {"Jonas Weber", "jonas.weber@example.de", "", {{"BusinessAddressCity", "Berlin"}}});
  AddContact(contacts, {"Maria Santos", "", "maria.santos", {{"MobileTelephoneNumber", "+351 912 345 678"}}});
  AddContact(contacts, {"Peter Miller", "peter.miller@example.com", "",
                        {{"BusinessTelephoneNumber", "+1 555 0100"}, {"CarTelephoneNumber", "+1 555 0199"}}});

  AddMail(inbox, tom, "Call me tomorrow",
          "Hi Anna,\r\n\r\ncan you call me tomorrow at +44 20 7987 6543, or on Zindo: callto://tom.harlow\r\n\r\n"
          "Tom");
  // The Cc entry is built afresh with type 2; the shared piet entry has type 1 and would make him
  // a To recipient.
  AddMail(inbox, lena, "Project meeting notes",
          "Hello,\r\n\r\nthe notes are attached. Questions to me on +385 91 123 4567.\r\n\r\nLena", {Entry("Piet de Vries", "piet.devries@example.nl", 2)});
  AddMail(inbox, jonas, "Hello from Berlin", {},
          {}, "<html><body>Hi Anna,<br>my number is +49 30 1234567, or call me on Zindo: "
              "<a href=\"callto://jonas.weber\">callto://jonas.weber</a><br>Jonas</body></html>");
  AddMail(inbox, piet, "Lunch?", "Shall we have lunch on Friday? Ring me: +31 30 123 4567\r\nPiet");
  // From an address no contact holds yet: its row offers to add it to a contact.
  AddMail(inbox, Entry("Tom Harlow", "tom.private@example.org"), "Photos from the weekend",
          "Hi Anna,\r\n\r\nthe photos are on their way. This is my private address.\r\n\r\nTom");

  // Cut to the start of the day, so that adding Hours(10) means ten o'clock and not ten hours from
  // now.
  double today = outlook::DateOnly(outlook::NowDate());
  auto review = AddAppointment(calendar, "Project review", today + Hours(10), 1, outlook::olBusy, "Room 4");
  AddAttendees(review, {{tom, 3}, {lena, 4}, {piet, 5}});
  review->Save();
  AddAppointment(calendar, "Lunch with Tom", today + Hours(12.5), 1, outlook::olBusy, "Canteen")->Save();
  AddAppointment(calendar, "Dentist", today + Hours(16), 1, outlook::olOutOfOffice)->Save();
  // today + 1 + Hours(9) is nine o'clock tomorrow, and half an hour later it ends at 9:30.
  auto call = AddAppointment(calendar, "Call with Jonas", today + 1 + Hours(9), 0.5, outlook::olTentative);
  AddAttendees(call, {{jonas, 2}});
  call->Save();
  // Every day, so the calendar has a busy time on whatever day the profile is used.
  auto standup = AddAppointment(calendar, "Daily stand-up", today - 7 + Hours(9.25), 0.25, outlook::olBusy);
  // Again a reference into the item's data, so the pattern has to be complete before Save.
  auto& rec = standup->Data().recurrence;
  rec.present = true;
  rec.recurrenceType = 0;
  rec.interval = 1;
  // The same day as the appointment's own start a week back, so today already lies inside the
  // series. 9.25 hours is 9:15, and a quarter of an hour makes it end at 9:30.
  rec.patternStart = today - 7;
  rec.noEndDate = true;
  standup->Save();

  auto entry = journal->GetItems()->Add(outlook::olJournalItem);
  entry->SetSubject("Phone call with Tom Harlow");
  entry->SetText("Type", "Phone call");
  entry->Set("Start", At(today - 1 + Hours(15)));
  entry->Set("Duration", Variant(std::int32_t{12}));
  entry->SetBody("Talked about the project review.");
  entry->GetLinks()->Add(tomContact);
  entry->Save();

  // The second store's folders are not the default ones, so the items go in through the folder
  // objects returned here.
  FolderPtr personal = profile.AddPersonalStore("Personal Folders");
  FolderPtr archive = profile.AddFolder(personal, "Archive", outlook::olMailItem);
  FolderPtr old = profile.AddFolder(personal, "Old Contacts", outlook::olContactItem);
  AddMail(archive, tom, "Old times", "Remember our call last year? My old number was +44 20 7000 0000.");
  AddContact(old, {"Ruth Old", "ruth@example.org", "", {{"HomeTelephoneNumber", "+44 161 496 0000"}}});
}

}  // namespace outlooksim
