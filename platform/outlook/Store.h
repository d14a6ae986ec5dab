#pragma once
// The mail store of one profile: a SQLite database holding the stores (mailboxes), their
// folders and items. Every write is one transaction; ids are never reused. The reads of one
// loop turn share one read transaction, which every write ends first; reads made outside a
// handler of the loop each stand alone.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Variant.h"

struct sqlite3;

namespace outlook {

// An address entry: a recipient, a sender or the current user.
struct AddressData {
  std::string name;
  std::string address;
  std::string entryType = "SMTP";  // "SMTP", or "EX" for a directory entry
  int recipientType = 1;           // 1 To, 2 Cc, 3 Bcc (recipients only)
  std::map<std::uint32_t, runtime::Variant> fields;  // MAPI properties of the entry
};

struct UserPropData {
  std::string name;
  int type = 1;
  runtime::Variant value;
};

struct LinkData {
  std::string entryID;
  std::string name;
};

struct RecurrenceData {
  bool present = false;
  int recurrenceType = 0;  // 0 daily, 1 weekly
  int interval = 1;
  int dayOfWeekMask = 0;   // Sun 1, Mon 2 ... Sat 64
  double patternStart = 0;  // date; 0 = the master's start day
  double patternEnd = 0;    // date, used unless noEndDate
  bool noEndDate = true;
  bool operator==(const RecurrenceData&) const = default;
};

// Everything an item holds. Properties are keyed by their member name as the object model
// spells it.
struct ItemData {
  std::string messageClass;
  std::map<std::string, runtime::Variant, std::less<>> props;  // looked up by any text, no copy
  std::vector<UserPropData> userProps;
  std::vector<AddressData> recipients;
  std::optional<AddressData> sender;
  std::vector<LinkData> links;
  RecurrenceData recurrence;
  std::map<std::uint32_t, runtime::Variant> mapi;  // further MAPI properties (received-by ...)
};

// The saved form of an item. Decode raises 0x80004005 on anything malformed.
runtime::Bytes EncodeItem(const ItemData& data);
ItemData DecodeItem(const runtime::Bytes& bytes);

struct StoreRow {
  std::int64_t id = 0;
  std::string storeID;
  std::string name;     // name of the top folder ("Mailbox - Ann Lee", "Personal Folders")
  std::string owner;    // the mailbox owner's name, address
  std::string address;
  int kind = 0;         // 0 among the profile's folders, 1 another user's mailbox (shared only)
};

struct FolderRow {
  std::int64_t id = 0;
  std::string entryID;
  std::int64_t store = 0;
  std::int64_t parent = 0;  // 0 for a top folder
  std::string name;
  int itemType = 0;
  int defaultFolder = 0;    // number of the default folder it is, 0 for none
  bool addressBook = false;
};

// Saved items as the store keeps them: each one's entry id and its encoded data (DecodeItem
// reads it), back to back in blocks, so that many of them cost no allocation each.
struct EncodedItems {
  struct Row {
    std::size_t block, entry, data, end;  // in blocks[block]: the entry id, then the data up to end
  };
  std::vector<runtime::Bytes> blocks;  // small enough to be reused by the allocator, not mapped anew
  std::vector<Row> rows;
  std::string_view EntryID(const Row& r) const {
    return {reinterpret_cast<const char*>(blocks[r.block].data()) + r.entry, r.data - r.entry};
  }
  std::pair<const std::uint8_t*, const std::uint8_t*> Data(const Row& r) const {
    return {blocks[r.block].data() + r.data, blocks[r.block].data() + r.end};
  }
};

struct ItemRow {
  std::int64_t id = 0;
  std::string entryID;
  std::int64_t folder = 0;
  double created = 0;
  std::int64_t size = 0;
  ItemData data;
};

class MailStore {
 public:
  // Opens the database, creating an empty one (owner-only access) when missing.
  explicit MailStore(const std::string& path);
  ~MailStore();
  MailStore(const MailStore&) = delete;
  MailStore& operator=(const MailStore&) = delete;
  const std::string& Path() const { return path_; }

  // Many writes as one transaction (building a large sample store); each write inside stays
  // atomic on its own. Rolled back unless committed.
  class Batch {
   public:
    explicit Batch(MailStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void Commit();

   private:
    MailStore& store_;
    bool done_ = false;
  };

  std::vector<StoreRow> Stores();
  std::optional<StoreRow> Store(std::int64_t id);
  StoreRow AddStore(const std::string& name, const std::string& owner, const std::string& address,
                    int kind);

  std::vector<FolderRow> Folders(std::int64_t store, std::int64_t parent);
  std::optional<FolderRow> Folder(std::int64_t id);
  std::optional<FolderRow> FolderByEntry(const std::string& entryID);
  std::optional<FolderRow> DefaultFolder(std::int64_t store, int number);
  // The StoreID of the folder's store; nothing when the folder or its store is missing.
  std::optional<std::string> StoreIDOfFolder(std::int64_t folder);
  FolderRow AddFolder(std::int64_t store, std::int64_t parent, const std::string& name, int itemType,
                      int defaultFolder);
  void SetAddressBook(std::int64_t folder, bool on);
  std::vector<FolderRow> AddressBookFolders();

  std::vector<ItemRow> Items(std::int64_t folder);  // in folder order
  EncodedItems EncodedItemsOf(std::int64_t folder);  // the same, not decoded
  std::optional<ItemRow> ItemAt(std::int64_t folder, std::int64_t index);  // 0-based, folder order
  std::int64_t ItemCount(std::int64_t folder);
  std::optional<ItemRow> Item(std::int64_t id);
  std::optional<ItemRow> ItemByEntry(const std::string& entryID);
  ItemRow InsertItem(std::int64_t folder, const ItemData& data, double created);
  bool UpdateItem(std::int64_t id, const ItemData& data, std::int64_t* size = nullptr);  // false: gone
  bool MoveItem(std::int64_t id, std::int64_t folder);
  bool DeleteItem(std::int64_t id);

  std::optional<std::string> Setting(const std::string& key);
  void SetSetting(const std::string& key, const std::string& value);

  // Store-local number of a named property, assigned on first ask from 0x8100 upwards.
  int NamedPropertyId(const std::string& guid, int number);
  // The (set, number) a store-local id stands for; nothing when unassigned.
  std::optional<std::pair<std::string, int>> NamedPropertyOf(int id);

  // The connection's kept statements and the read transaction its reads share; defined with
  // the store.
  struct Connection;

 private:
  struct Reads;
  void Exec(const char* sql);
  void RememberNamed(int id, const std::string& guid, int number);
  std::int64_t NextSerial();
  std::string NewEntryID(const std::string& storeUid);
  std::string StoreUid(std::int64_t store);
  sqlite3* db_ = nullptr;
  std::string path_;
  std::shared_ptr<Connection> conn_;  // the end of the turn holds it weakly: the store may go first
  // Named property ids once assigned are never reassigned, so what was read or committed
  // holds for the life of the store.
  std::map<int, std::pair<std::string, int>> namedById_;
  std::map<std::pair<std::string, int>, int> namedByPair_;
  // A folder never changes store and a store never changes its StoreID, so a committed pair holds.
  std::unordered_map<std::int64_t, std::string> storeIdByFolder_;
};

}  // namespace outlook
