/*
 * Keeps mail stores, folders, items, settings and named property ids in one SQLite file, packing
 * an item's contents into a single binary blob. EncodeItem and DecodeItem convert between ItemData
 * and that blob through Writer and Reader, whose calls must mirror one another. A lookup opens a
 * Reads scope, borrows a prepared statement through Stmt and copies the row out; a change runs
 * inside a Txn, which rolls back unless committed. Batch joins several changes into one commit,
 * with the Txn objects inside it acting as savepoints. Two in-memory caches, for store ids by
 * folder and for named properties, answer repeated lookups without touching the database.
 */
#include "outlook/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <random>
#include <unordered_map>

#include "loop/Loop.h"
#include "outlook/Values.h"
#include "runtime/Error.h"

namespace outlook {

using runtime::Bytes;
using runtime::Raise;
using runtime::Variant;

namespace {

constexpr long kFailed = -2147467259;  // 0x80004005

[[noreturn]] void Corrupt() { Raise(kFailed, "Outlook", "The saved item is damaged"); }

// Appends fields to a growing buffer with no names or padding between them, so the order of the
// calls is the format. Integers go out low byte first whatever the host's byte order.
class Writer {
 public:
  void U8(std::uint8_t v) { out.push_back(v); }
  void U32(std::uint32_t v) {
    // The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // The length prefix counts bytes and no terminator follows, so text with embedded zero bytes
  // survives. "ab" becomes 02 00 00 00 61 62.
  void Str(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  // Writes a one-byte type tag, then a payload whose shape depends on the tag. Reader::Val
  // switches on the same numbers, and saved items contain them, so a tag cannot be renumbered
  // without making existing blobs unreadable. The comma expressions run left to right, which puts
  // the tag before its payload.
  void Val(const Variant& v) {
    const auto& s = v.storage();
    if (v.IsEmpty()) return U8(0);
    if (v.IsNull()) return U8(1);
    // Going through uint16_t stops sign extension: -2 becomes 0xFFFE and is stored as FE FF 00 00.
    // The reader narrows it back the same way.
    if (auto p = std::get_if<std::int16_t>(&s)) return U8(2), U32(static_cast<std::uint16_t>(*p));
    if (auto p = std::get_if<std::int32_t>(&s)) return U8(3), U32(static_cast<std::uint32_t>(*p));
    if (auto p = std::get_if<double>(&s)) return U8(5), Dbl(*p);
    if (auto p = std::get_if<runtime::Date>(&s)) return U8(7), Dbl(p->value);
    if (auto p = std::get_if<std::string>(&s)) return U8(8), Str(*p);
    if (auto p = std::get_if<runtime::ErrorValue>(&s)) return U8(10), U32(static_cast<std::uint32_t>(p->code));
    if (auto p = std::get_if<bool>(&s)) return U8(11), U8(*p ? 1 : 0);
    if (auto p = std::get_if<std::uint8_t>(&s)) return U8(17), U8(*p);
    if (auto p = std::get_if<Bytes>(&s)) {
      U8(18);
      U32(static_cast<std::uint32_t>(p->size()));
      out.insert(out.end(), p->begin(), p->end());
      return;
    }
    Raise(13);  // objects and arrays are not kept in the store
  }
  // Copies the bit pattern instead of converting to text, so the value comes back exactly,
  // negative zero and NaN included.
  void Dbl(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    U64(bits);
  }
  // The smallest address takes 20 bytes: three empty strings at 4 each, the recipient type at 4
  // and the field count at 4. DecodeItem relies on that figure when it checks the number of
  // recipients.
  void Address(const AddressData& a) {
    Str(a.name);
    Str(a.address);
    Str(a.entryType);
    U32(static_cast<std::uint32_t>(a.recipientType));
    U32(static_cast<std::uint32_t>(a.fields.size()));
    for (auto& [tag, v] : a.fields) U32(tag), Val(v);
  }
  Bytes out;
};

// Walks a buffer it refers to but does not own, so the bytes must outlive the reader. Reads go
// through Need or Count before they advance, which makes a truncated blob end in Corrupt instead
// of a read past the end.
class Reader {
 public:
  explicit Reader(const Bytes& b) : in(b) {}
  std::uint8_t U8() {
    Need(1);
    return in[pos++];
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[pos++]) << (8 * i);
    return v;
  }
  std::uint64_t U64() {
    Need(8);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(in[pos++]) << (8 * i);
    return v;
  }
  double Dbl() {
    std::uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string Str() {
    std::uint32_t n = U32();
    // Checked before the string is built, so a damaged length raises instead of asking for a huge
    // allocation.
    Need(n);
    std::string s(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + n));
    pos += n;
    return s;
  }
  // A count of entries, each taking at least `least` bytes, cannot exceed what is left.
  std::uint32_t Count(std::size_t least) {
    std::uint32_t n = U32();
    // The product is taken in 64 bits so that a large count cannot wrap around. With 30 bytes left
    // and entries of at least 5, a count of 6 passes and 7 raises.
    if (static_cast<std::uint64_t>(n) * least > in.size() - pos) Corrupt();
    return n;
  }
  // An unknown tag has to raise: its payload length is not known, so the start of the next field
  // could not be found.
  Variant Val() {
    switch (U8()) {
      case 0: return Variant();
      case 1: return Variant(runtime::Null);
      case 2: return Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(U32())));
      case 3: return Variant(static_cast<std::int32_t>(U32()));
      case 5: return Variant(Dbl());
      case 7: return Variant(runtime::Date{Dbl()});
      case 8: return Variant(Str());
      case 10: return Variant(runtime::ErrorValue{static_cast<std::int32_t>(U32())});
      case 11: return Variant(U8() != 0);
      case 17: return Variant(U8());
      case 18: {
        std::uint32_t n = U32();
        Need(n);
        Bytes b(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + n));
        pos += n;
        return Variant(std::move(b));
      }
      default: Corrupt();
    }
  }
  AddressData Address() {
    AddressData a;
    a.name = Str();
    a.address = Str();
    a.entryType = Str();
    a.recipientType = static_cast<int>(U32());
    // An entry takes at least 5 bytes: 4 for the tag and 1 for a value such as Empty or Null that
    // has no payload.
    for (std::uint32_t n = Count(5); n; --n) {
      // The tag is read into a local first because, in an assignment, the right side is evaluated
      // before the left; with both reads in one statement the value would be taken before its tag.
      std::uint32_t tag = U32();
      a.fields[tag] = Val();
    }
    return a;
  }
  bool AtEnd() const { return pos == in.size(); }

 private:
  // Subtracting cannot wrap, since pos moves forward only after a check and so stays at or below
  // in.size().
  void Need(std::size_t n) {
    if (in.size() - pos < n) Corrupt();
  }
  const Bytes& in;
  std::size_t pos = 0;
};

// The array has a fifth element, the terminating zero; the loops that write and check it stop at
// 4, so it is not part of the blob.
constexpr char kMagic[] = "ZIT1";

}  // namespace

// Statements are prepared once per store and kept: preparing costs more than most of the reads
// themselves. A statement in use is out of the pool, so a nested use of the same text prepares
// its own.
// An auto-commit read takes and drops the file's shared lock, checks for a hot journal and
// reads the change counter, each a system call or more; so the reads of one loop turn share one
// read transaction. It ends when control is back in the loop, when a read fails, and before any
// write, so that each write stays a transaction of its own, on disk once it returns. While it is
// held, other connections read but cannot commit: they wait, within the busy timeout, for the
// turn to end. Outside a handler of the loop no turn ends on its own, and reads stand alone.
struct MailStore::Connection : std::enable_shared_from_this<MailStore::Connection> {
  explicit Connection(sqlite3* d) : db(d) {}
  // Finalizes the statements waiting in the pool. One still held by a Stmt is not in there, so the
  // Stmt objects must be gone before the connection is.
  ~Connection() {
    EndRead();
    for (auto& [sql, list] : idle)
      for (auto* st : list) sqlite3_finalize(st);
  }
  // Before a read: joins the turn's read transaction, opening it when there is a turn to end it.
  void BeginRead() {
    if (reading || !sqlite3_get_autocommit(db)) return;  // open, or inside a write or a batch
    if (!turnHooked) {
      // A weak pointer, so that a store closed in the middle of a turn leaves the hook with
      // nothing to do. It works because the MailStore constructor creates the Connection through
      // make_shared.
      std::weak_ptr<Connection> self = weak_from_this();
      auto atEnd = [self] {
        if (auto c = self.lock()) {
          // Cleared so that the first read of a later turn registers a new hook. It is kept apart
          // from reading because a write ends the read transaction early: a further read in the
          // same turn then opens another one under the hook already registered.
          c->turnHooked = false;
          c->EndRead();
        }
      };
      if (!loop::AtTurnEnd(std::move(atEnd))) return;
      turnHooked = true;
    }
    // Deferred: the shared lock comes with the first read. Should it fail, reads stand alone.
    reading = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // May be called at any time, as it does nothing when no read transaction is open. The turn's
  // end, a write, a failing read and the destructor all come through here.
  void EndRead() {
    if (!reading) return;
    reading = false;
    if (sqlite3_get_autocommit(db)) return;  // a failure rolled it back already
    // A failed COMMIT can leave the transaction open, so it is rolled back; otherwise the shared
    // lock would stay held.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // True outside a batch and a write: what is read now is committed and stays so.
  bool Settled() const { return reading || sqlite3_get_autocommit(db); }
  // Hands out an idle statement for exactly this text or prepares one. Returns null when preparing
  // fails, and the error is then read from the connection by Stmt::Fail.
  sqlite3_stmt* Take(const std::string& sql) {
    auto it = idle.find(sql);
    if (it != idle.end() && !it->second.empty()) {
      sqlite3_stmt* st = it->second.back();
      it->second.pop_back();
      return st;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    return st;
  }
  // Reset, so the statement holds no lock and no bound copies while it waits.
  void Give(const std::string& sql, sqlite3_stmt* st) {
    // The result is ignored because reset repeats the error of the last step, which Stmt::Step has
    // already raised.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    idle[sql].push_back(st);
  }
  // Borrowed: MailStore opens the handle and closes it after this object is gone.
  sqlite3* db;
  // Keyed by the full SQL text. Values are bound as parameters and not written into the text, so
  // the number of keys stays small; one key holds several statements after nested uses of the same
  // text.
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
  bool reading = false;     // the turn's read transaction is open
  bool turnHooked = false;  // the end of the turn will end it
};

// The scope of one read: it joins the turn's read transaction and, failing, ends it, so a
// transaction left behind by an error never outlives the read.
struct MailStore::Reads {
  // Remembers how many exceptions were in flight on entry. Callers declare this before their Stmt,
  // so the statement is reset before the destructor here ends the transaction.
  explicit Reads(MailStore& store) : conn(*store.conn_), errors(std::uncaught_exceptions()) { conn.BeginRead(); }
  ~Reads() {
    // Comparing with the count on entry, not with zero, lets a read made while another exception
    // unwinds judge only its own failure: with one already in flight, 1 > 1 is false and the
    // transaction stays open.
    if (std::uncaught_exceptions() > errors) conn.EndRead();
  }
  Reads(const Reads&) = delete;
  Reads& operator=(const Reads&) = delete;
  Connection& conn;
  int errors;
};

namespace {

// One use of a kept statement.
class Stmt {
 public:
  // Keeps its own copy of the text, which the destructor needs as the key for giving the statement
  // back. If Take fails the constructor throws, so the destructor does not run and nothing goes
  // into the pool.
  Stmt(MailStore::Connection& pool, std::string sql) : pool_(pool), sql_(std::move(sql)) {
    st_ = pool_.Take(sql_);
    if (!st_) Fail();
  }
  ~Stmt() {
    if (st_) pool_.Give(sql_, st_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& Bind(int i, std::int64_t v) { return Check(sqlite3_bind_int64(st_, i, v)); }
  Stmt& Bind(int i, double v) { return Check(sqlite3_bind_double(st_, i, v)); }
  Stmt& Bind(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, which is why temporaries such
    // as the result of std::to_string can be bound.
    return Check(sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
  }
  Stmt& Bind(int i, const Bytes& b) {
    // An empty vector may have a null data pointer, and SQLite binds a null blob pointer as NULL.
    // Passing "" with length 0 stores a zero-length blob instead.
    return Check(sqlite3_bind_blob(st_, i, b.empty() ? "" : static_cast<const void*>(b.data()),
                                   static_cast<int>(b.size()), SQLITE_TRANSIENT));
  }
  // True means a row is ready to read, false that the statement has finished. An INSERT, UPDATE or
  // DELETE is carried out by a single call. Other results raise, including a lock that outlasts
  // the busy timeout.
  bool Step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail();
  }
  sqlite3_stmt* Raw() { return st_; }
  std::int64_t Int(int c) { return sqlite3_column_int64(st_, c); }
  double Real(int c) { return sqlite3_column_double(st_, c); }
  // The text is fetched before its length, so the byte count refers to the UTF-8 form. NULL reads
  // as an empty string. The result is a copy because SQLite's pointer lasts only until the next
  // step or reset.
  std::string Text(int c) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, c))) : std::string();
  }
  Bytes Blob(int c) {
    auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, c));
    return p ? Bytes(p, p + sqlite3_column_bytes(st_, c)) : Bytes();
  }

 private:
  Stmt& Check(int rc) {
    if (rc != SQLITE_OK) Fail();
    return *this;
  }
  [[noreturn]] void Fail() { Raise(kFailed, "Outlook", sqlite3_errmsg(pool_.db)); }
  MailStore::Connection& pool_;
  std::string sql_;
  sqlite3_stmt* st_ = nullptr;
};

// One write transaction, or a part of the batch that is open; rolled back unless committed.
// The turn's read transaction ends first, or the write would commit only with it.
class Txn {
 public:
  explicit Txn(MailStore::Connection& pool) : pool_(pool) {
    pool_.EndRead();
    // Outside a transaction SAVEPOINT starts one, and releasing it commits to disk. Inside a Batch
    // it only nests, and releasing it merges the changes into the batch, which can still roll them
    // back.
    Stmt(pool_, "SAVEPOINT w").Step();
  }
  ~Txn() {
    if (!done_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to
      // close it. Both use sqlite3_exec directly because a Stmt could raise from within a
      // destructor.
      sqlite3_exec(pool_.db, "ROLLBACK TO w", nullptr, nullptr, nullptr);
      sqlite3_exec(pool_.db, "RELEASE w", nullptr, nullptr, nullptr);
    }
  }
  void Commit() {
    Stmt(pool_, "RELEASE w").Step();
    // Set after the release has succeeded, so a failed commit still rolls back in the destructor.
    done_ = true;
  }

 private:
  MailStore::Connection& pool_;
  bool done_ = false;
};

// Expects a statement standing on a row and reads columns by number, so the indexes must follow
// the order in kFolderCols.
FolderRow ReadFolder(Stmt& s) {
  FolderRow f;
  f.id = s.Int(0);
  f.entryID = s.Text(1);
  f.store = s.Int(2);
  f.parent = s.Int(3);
  f.name = s.Text(4);
  f.itemType = static_cast<int>(s.Int(5));
  f.defaultFolder = static_cast<int>(s.Int(6));
  f.addressBook = s.Int(7) != 0;
  return f;
}
// Ends in a space so that callers can append their WHERE and ORDER BY clauses.
constexpr const char* kFolderCols =
    "SELECT id, entry, store, parent, name, item_type, default_folder, address_book FROM folders ";

ItemRow ReadItem(Stmt& s) {
  ItemRow r;
  r.id = s.Int(0);
  r.entryID = s.Text(1);
  r.folder = s.Int(2);
  r.created = s.Real(3);
  Bytes data = s.Blob(4);
  // The reported size is the encoded length plus a fixed 256: a 1000-byte blob gives 1256.
  // InsertItem and UpdateItem compute it the same way, so the three must change together.
  r.size = static_cast<std::int64_t>(data.size()) + 256;
  // A damaged blob raises here, and the error passes through the method that asked for the row.
  r.data = DecodeItem(data);
  return r;
}
constexpr const char* kItemCols = "SELECT id, entry, folder, created, data FROM items ";

// Column numbers follow kStoreCols. The uid column is not among them; StoreUid fetches it on its
// own.
StoreRow ReadStore(Stmt& s) {
  StoreRow r;
  r.id = s.Int(0);
  r.storeID = s.Text(1);
  r.name = s.Text(2);
  r.owner = s.Text(3);
  r.address = s.Text(4);
  r.kind = static_cast<int>(s.Int(5));
  return r;
}
constexpr const char* kStoreCols = "SELECT id, store_id, name, owner, address, kind FROM stores ";

}  // namespace

// Fixes the layout of a saved item: marker, class, properties, user properties, recipients,
// optional sender, links, recurrence, then tagged values. DecodeItem must read the same fields in
// the same order, and a change here also affects blobs already on disk.
Bytes EncodeItem(const ItemData& d) {
  Writer w;
  for (int i = 0; i < 4; ++i) w.U8(static_cast<std::uint8_t>(kMagic[i]));
  w.Str(d.messageClass);
  w.U32(static_cast<std::uint32_t>(d.props.size()));
  for (auto& [k, v] : d.props) w.Str(k), w.Val(v);
  w.U32(static_cast<std::uint32_t>(d.userProps.size()));
  for (auto& u : d.userProps) w.Str(u.name), w.U32(static_cast<std::uint32_t>(u.type)), w.Val(u.value);
  w.U32(static_cast<std::uint32_t>(d.recipients.size()));
  for (auto& r : d.recipients) w.Address(r);
  // A flag byte stands in for a missing sender; the address follows only when it is 1.
  w.U8(d.sender ? 1 : 0);
  if (d.sender) w.Address(*d.sender);
  w.U32(static_cast<std::uint32_t>(d.links.size()));
  for (auto& l : d.links) w.Str(l.entryID), w.Str(l.name);
  const auto& r = d.recurrence;
  // The recurrence fields are written even when present is false, so this block has a fixed length
  // of 30 bytes: 1 + 4 + 4 + 4 + 8 + 8 + 1.
  w.U8(r.present ? 1 : 0);
  w.U32(static_cast<std::uint32_t>(r.recurrenceType));
  w.U32(static_cast<std::uint32_t>(r.interval));
  w.U32(static_cast<std::uint32_t>(r.dayOfWeekMask));
  w.Dbl(r.patternStart);
  w.Dbl(r.patternEnd);
  w.U8(r.noEndDate ? 1 : 0);
  w.U32(static_cast<std::uint32_t>(d.mapi.size()));
  for (auto& [tag, v] : d.mapi) w.U32(tag), w.Val(v);
  // The explicit move is needed because a member of a local object is not moved automatically on
  // return; without it the whole blob would be copied.
  return std::move(w.out);
}

// Rebuilds an item from its blob and raises on a wrong marker, an impossible count, an unknown
// value tag or leftover bytes. The number given to Count is the smallest encoded size of one
// entry, which bounds the loops before they start.
ItemData DecodeItem(const Bytes& bytes) {
  Reader r(bytes);
  for (int i = 0; i < 4; ++i)
    if (r.U8() != static_cast<std::uint8_t>(kMagic[i])) Corrupt();
  ItemData d;
  d.messageClass = r.Str();
  for (std::uint32_t n = r.Count(5); n; --n) {
    // Read into a local so that the key is consumed before the value; in a single assignment the
    // right side would be evaluated first.
    std::string k = r.Str();
    d.props[k] = r.Val();
  }
  // At least 9 bytes each: an empty name takes 4, the type 4 and a bare value tag 1.
  for (std::uint32_t n = r.Count(9); n; --n) {
    UserPropData u;
    u.name = r.Str();
    u.type = static_cast<int>(r.U32());
    u.value = r.Val();
    d.userProps.push_back(std::move(u));
  }
  for (std::uint32_t n = r.Count(20); n; --n) d.recipients.push_back(r.Address());
  if (r.U8()) d.sender = r.Address();
  // At least 8 bytes each, for two empty strings.
  for (std::uint32_t n = r.Count(8); n; --n) {
    LinkData l;
    l.entryID = r.Str();
    l.name = r.Str();
    d.links.push_back(std::move(l));
  }
  auto& rc = d.recurrence;
  rc.present = r.U8() != 0;
  rc.recurrenceType = static_cast<int>(r.U32());
  rc.interval = static_cast<int>(r.U32());
  rc.dayOfWeekMask = static_cast<int>(r.U32());
  rc.patternStart = r.Dbl();
  rc.patternEnd = r.Dbl();
  rc.noEndDate = r.U8() != 0;
  for (std::uint32_t n = r.Count(5); n; --n) {
    std::uint32_t tag = r.U32();
    d.mapi[tag] = r.Val();
  }
  // Bytes left over mean the blob does not match this layout, so it is refused even though the
  // fields before them could be read.
  if (!r.AtEnd()) Corrupt();
  return d;
}

MailStore::MailStore(const std::string& path) : path_(path) {
  // Create the file owner-only before SQLite opens it, so no other user ever reads it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // With O_NOFOLLOW the open also fails when the last part of the path is a symbolic link.
  if (fd < 0) Raise(kFailed, "Outlook", "Cannot open the mail store " + path);
  ::fchmod(fd, 0600);
  ::close(fd);
  // No create flag is needed, since the file exists by now; SQLite accepts an empty file as an
  // empty database.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    // A failed open can still return a handle, which must be closed. The message belongs to that
    // handle, so it is copied first.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    Raise(kFailed, "Outlook", msg);
  }
  sqlite3_busy_timeout(db_, 2000);
  conn_ = std::make_shared<Connection>(db_);
  // Uses a rollback journal that is deleted after each transaction. The locking described at
  // Connection depends on this mode; under write-ahead logging readers would not hold up a commit.
  Exec("PRAGMA journal_mode=DELETE");
  Exec("PRAGMA synchronous=FULL");
  Exec("PRAGMA temp_store=MEMORY");  // nothing of the store in the temporary folder
  // IF NOT EXISTS makes reopening a store harmless, but it also means that editing a definition
  // here does not alter tables already on disk. AUTOINCREMENT keeps the ids of deleted rows from
  // being reused, and the UNIQUE columns provide the indexes for lookups by entry id.
  Exec(
      "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
      "CREATE TABLE IF NOT EXISTS stores(id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, "
      " store_id TEXT UNIQUE, name TEXT, owner TEXT, address TEXT, kind INTEGER);"
      "CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY AUTOINCREMENT, entry TEXT UNIQUE, "
      " store INTEGER, parent INTEGER, name TEXT, item_type INTEGER, default_folder INTEGER, "
      " address_book INTEGER DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY AUTOINCREMENT, entry TEXT UNIQUE, "
      " folder INTEGER, position INTEGER, created REAL, data BLOB);"
      "CREATE INDEX IF NOT EXISTS items_folder ON items(folder, position);"
      "CREATE TABLE IF NOT EXISTS named(id INTEGER PRIMARY KEY, guid TEXT, number INTEGER, "
      " UNIQUE(guid, number));"
      "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT);");
}

MailStore::~MailStore() {
  conn_.reset();  // the read ends and every statement goes before the connection
  // sqlite3_close refuses while prepared statements remain, so the pool has to be emptied first.
  sqlite3_close(db_);
}

// The turn's read transaction has to end first because SQLite does not nest BEGIN. IMMEDIATE takes
// the write lock here, so waiting for another writer happens now and not halfway through the
// batch.
MailStore::Batch::Batch(MailStore& store) : store_(store) {
  store_.conn_->EndRead();
  if (sqlite3_exec(store_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    Raise(kFailed, "Outlook", sqlite3_errmsg(store_.db_));
}

MailStore::Batch::~Batch() {
  if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void MailStore::Batch::Commit() {
  if (sqlite3_exec(store_.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    Raise(kFailed, "Outlook", sqlite3_errmsg(store_.db_));
  // Stays false when COMMIT fails, which leaves the rollback to the destructor.
  done_ = true;
}

void MailStore::Exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    // Copied so that SQLite's buffer can be freed before Raise leaves the function.
    std::string text = msg ? msg : "store failure";
    sqlite3_free(msg);
    Raise(kFailed, "Outlook", text);
  }
}

// Serials number every folder and item of the profile, never handed out twice.
std::int64_t MailStore::NextSerial() {
  // Without a stored counter numbering starts at 1. If 7 is stored, 7 is returned and 8 is
  // written. Callers hold a Txn, so the counter and the row that uses the serial are kept or
  // rolled back together.
  std::int64_t next = 1;
  {
    // The inner scope gives the SELECT back while it still stands on its row, before that row is
    // replaced below.
    Stmt s(*conn_, "SELECT value FROM meta WHERE key='serial'");
    if (s.Step()) next = std::stoll(s.Text(0));
  }
  Stmt u(*conn_, "INSERT OR REPLACE INTO meta(key, value) VALUES('serial', ?)");
  u.Bind(1, std::to_string(next + 1)).Step();
  return next;
}

std::string MailStore::StoreUid(std::int64_t store) {
  Stmt s(*conn_, "SELECT uid FROM stores WHERE id=?");
  s.Bind(1, store);
  if (!s.Step()) Raise(-2147221233);
  return s.Text(0);
}

// Builds 4 zero bytes, the store's 16-byte uid and the low 32 bits of the serial, high byte first:
// serial 258 ends in 00 00 01 02. The uid must be valid hex, as AddStore writes it, because the
// result of BytesOfHex is dereferenced unchecked.
std::string MailStore::NewEntryID(const std::string& storeUid) {
  std::int64_t serial = NextSerial();
  Bytes b(4, 0);
  Bytes uid = *BytesOfHex(storeUid);
  b.insert(b.end(), uid.begin(), uid.end());
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(serial >> (8 * i)));
  return HexOf(b);  // 24 bytes: 48 characters
}

std::vector<StoreRow> MailStore::Stores() {
  std::vector<StoreRow> out;
  Reads r(*this);
  Stmt s(*conn_, std::string(kStoreCols) + "ORDER BY id");
  while (s.Step()) out.push_back(ReadStore(s));
  return out;
}

std::optional<StoreRow> MailStore::Store(std::int64_t id) {
  Reads r(*this);
  Stmt s(*conn_, std::string(kStoreCols) + "WHERE id=?");
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return ReadStore(s);
}

StoreRow MailStore::AddStore(const std::string& name, const std::string& owner,
                             const std::string& address, int kind) {
  Txn t(*conn_);
  Bytes uid(16);
  std::random_device rd;
  for (auto& b : uid) b = static_cast<std::uint8_t>(rd());
  std::string uidHex = HexOf(uid);
  // Store ids: a fixed provider prefix, the store's own id, and its serial.
  std::string storeID = "0000000052A6D3E6F1204B5A9C01D2AE5E7F00" + uidHex;
  Stmt s(*conn_, "INSERT INTO stores(uid, store_id, name, owner, address, kind) VALUES(?,?,?,?,?,?)");
  s.Bind(1, uidHex).Bind(2, storeID).Bind(3, name).Bind(4, owner).Bind(5, address);
  s.Bind(6, static_cast<std::int64_t>(kind)).Step();
  // Must be read before another insert on this connection replaces it.
  std::int64_t id = sqlite3_last_insert_rowid(db_);
  t.Commit();
  return *Store(id);
}

// Lists direct children only, not deeper levels. Ids grow with each insert, so ordering by id
// gives the order of creation.
std::vector<FolderRow> MailStore::Folders(std::int64_t store, std::int64_t parent) {
  std::vector<FolderRow> out;
  Reads r(*this);
  Stmt s(*conn_, std::string(kFolderCols) + "WHERE store=? AND parent=? ORDER BY id");
  s.Bind(1, store).Bind(2, parent);
  while (s.Step()) out.push_back(ReadFolder(s));
  return out;
}

std::optional<FolderRow> MailStore::Folder(std::int64_t id) {
  Reads r(*this);
  Stmt s(*conn_, std::string(kFolderCols) + "WHERE id=?");
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return ReadFolder(s);
}

std::optional<std::string> MailStore::StoreIDOfFolder(std::int64_t folder) {
  // Entries can be kept because the methods here do not move a folder to another store or change a
  // store's id. A folder that was not found is not cached, so one added later is still seen.
  if (auto it = storeIdByFolder_.find(folder); it != storeIdByFolder_.end()) return it->second;
  Reads r(*this);
  Stmt s(*conn_, "SELECT stores.store_id FROM folders JOIN stores ON stores.id = folders.store WHERE folders.id=?");
  s.Bind(1, folder);
  if (!s.Step()) return std::nullopt;
  std::string id = s.Text(0);
  // Read inside an open batch, the folder may still be rolled back and its id given again.
  if (conn_->Settled()) storeIdByFolder_.emplace(folder, id);
  return id;
}

// The id is compared byte for byte, so the letter case must match what was stored. The UNIQUE
// column allows one match at most.
std::optional<FolderRow> MailStore::FolderByEntry(const std::string& entryID) {
  Reads r(*this);
  Stmt s(*conn_, std::string(kFolderCols) + "WHERE entry=?");
  s.Bind(1, entryID);
  if (!s.Step()) return std::nullopt;
  return ReadFolder(s);
}

std::optional<FolderRow> MailStore::DefaultFolder(std::int64_t store, int number) {
  Reads r(*this);
  // If several folders carry the same number, the one with the lowest id is returned.
  Stmt s(*conn_, std::string(kFolderCols) + "WHERE store=? AND default_folder=? ORDER BY id");
  s.Bind(1, store).Bind(2, static_cast<std::int64_t>(number));
  if (!s.Step()) return std::nullopt;
  return ReadFolder(s);
}

FolderRow MailStore::AddFolder(std::int64_t store, std::int64_t parent, const std::string& name,
                               int itemType, int defaultFolder) {
  Txn t(*conn_);
  // An unknown store raises in StoreUid, before a serial is used.
  std::string entry = NewEntryID(StoreUid(store));
  Stmt s(*conn_,
         "INSERT INTO folders(entry, store, parent, name, item_type, default_folder) "
         "VALUES(?,?,?,?,?,?)");
  s.Bind(1, entry).Bind(2, store).Bind(3, parent).Bind(4, name);
  s.Bind(5, static_cast<std::int64_t>(itemType)).Bind(6, static_cast<std::int64_t>(defaultFolder));
  s.Step();
  std::int64_t id = sqlite3_last_insert_rowid(db_);
  t.Commit();
  return *Folder(id);
}

// An unknown folder matches no row, and the call then changes nothing and raises nothing.
void MailStore::SetAddressBook(std::int64_t folder, bool on) {
  Txn t(*conn_);
  Stmt s(*conn_, "UPDATE folders SET address_book=? WHERE id=?");
  s.Bind(1, static_cast<std::int64_t>(on)).Bind(2, folder).Step();
  t.Commit();
}

std::vector<FolderRow> MailStore::AddressBookFolders() {
  std::vector<FolderRow> out;
  Reads r(*this);
  Stmt s(*conn_, std::string(kFolderCols) + "WHERE address_book<>0 ORDER BY id");
  while (s.Step()) out.push_back(ReadFolder(s));
  return out;
}

std::vector<ItemRow> MailStore::Items(std::int64_t folder) {
  std::vector<ItemRow> out;
  Reads r(*this);
  // Position decides the order and id breaks ties. ItemAt sorts the same way, so an index there
  // names the same item as in this list.
  Stmt s(*conn_, std::string(kItemCols) + "WHERE folder=? ORDER BY position, id");
  s.Bind(1, folder);
  while (s.Step()) out.push_back(ReadItem(s));
  return out;
}

// Returns a folder's items still encoded, packed into shared blocks to avoid an allocation per
// item. Rows store a block number and offsets, not pointers.
EncodedItems MailStore::EncodedItemsOf(std::int64_t folder) {
  constexpr std::size_t kBlock = 64 * 1024;
  EncodedItems out;
  Reads reads(*this);
  Stmt s(*conn_, "SELECT entry, data FROM items WHERE folder=? ORDER BY position, id");
  s.Bind(1, folder);
  while (s.Step()) {
    auto entry = reinterpret_cast<const std::uint8_t*>(sqlite3_column_text(s.Raw(), 0));
    const auto entrySize = static_cast<std::size_t>(sqlite3_column_bytes(s.Raw(), 0));
    auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.Raw(), 1));
    const auto dataSize = static_cast<std::size_t>(sqlite3_column_bytes(s.Raw(), 1));
    // A row goes into the last block only if it fits the spare capacity, so a block does not
    // reallocate. With 48-byte entries, 1000-byte blobs and a capacity of 65536, 62 rows fit and
    // the 63rd opens a new block. A row larger than kBlock gets a block reserved to its own size.
    if (out.blocks.empty() || out.blocks.back().capacity() - out.blocks.back().size() < entrySize + dataSize) {
      out.blocks.emplace_back();
      out.blocks.back().reserve(std::max(kBlock, entrySize + dataSize));
    }
    auto& block = out.blocks.back();
    // The entry id runs from the starting offset to r.data, and the blob from there to r.end. Two
    // rows of 48 + 1000 bytes give offsets 0, 48, 1048 and then 1048, 1096, 2096.
    EncodedItems::Row r{out.blocks.size() - 1, block.size(), 0, 0};
    if (entry) block.insert(block.end(), entry, entry + entrySize);
    r.data = block.size();
    if (data) block.insert(block.end(), data, data + dataSize);
    r.end = block.size();
    out.rows.push_back(r);
  }
  return out;
}

std::optional<ItemRow> MailStore::ItemAt(std::int64_t folder, std::int64_t index) {
  // The index counts from zero. SQLite treats a negative OFFSET as zero, so without this check -1
  // would return the first item.
  if (index < 0) return std::nullopt;
  Reads r(*this);
  Stmt s(*conn_, std::string(kItemCols) + "WHERE folder=? ORDER BY position, id LIMIT 1 OFFSET ?");
  s.Bind(1, folder).Bind(2, index);
  if (!s.Step()) return std::nullopt;
  return ReadItem(s);
}

std::int64_t MailStore::ItemCount(std::int64_t folder) {
  Reads r(*this);
  Stmt s(*conn_, "SELECT COUNT(*) FROM items WHERE folder=?");
  // COUNT yields one row even for an empty or unknown folder, so the result of Step needs no check
  // and the answer is 0.
  s.Bind(1, folder).Step();
  return s.Int(0);
}

std::optional<ItemRow> MailStore::Item(std::int64_t id) {
  Reads r(*this);
  Stmt s(*conn_, std::string(kItemCols) + "WHERE id=?");
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return ReadItem(s);
}

std::optional<ItemRow> MailStore::ItemByEntry(const std::string& entryID) {
  Reads r(*this);
  Stmt s(*conn_, std::string(kItemCols) + "WHERE entry=?");
  s.Bind(1, entryID);
  if (!s.Step()) return std::nullopt;
  return ReadItem(s);
}

ItemRow MailStore::InsertItem(std::int64_t folder, const ItemData& data, double created) {
  // Encoded before the transaction starts, so a value that cannot be stored raises without the
  // database being touched.
  Bytes blob = EncodeItem(data);
  Txn t(*conn_);
  auto f = Folder(folder);
  if (!f) Raise(-2147221233);
  std::string entry = NewEntryID(StoreUid(f->store));
  // The new item goes last: positions 1, 2 and 5 give 6, and an empty folder gives 0 + 1 = 1.
  Stmt s(*conn_,
         "INSERT INTO items(entry, folder, position, created, data) VALUES(?, ?, "
         "(SELECT COALESCE(MAX(position), 0) + 1 FROM items WHERE folder=?), ?, ?)");
  s.Bind(1, entry).Bind(2, folder).Bind(3, folder).Bind(4, created).Bind(5, blob).Step();
  std::int64_t id = sqlite3_last_insert_rowid(db_);
  t.Commit();
  // Built from the arguments to save reading and decoding the row again; it must agree with what
  // ReadItem would return.
  ItemRow r;
  r.id = id;
  r.entryID = entry;
  r.folder = folder;
  r.created = created;
  r.size = static_cast<std::int64_t>(blob.size()) + 256;
  r.data = data;
  return r;
}

bool MailStore::UpdateItem(std::int64_t id, const ItemData& data, std::int64_t* size) {
  Bytes blob = EncodeItem(data);
  Txn t(*conn_);
  Stmt s(*conn_, "UPDATE items SET data=? WHERE id=?");
  s.Bind(1, blob).Bind(2, id).Step();
  // No row had this id. Returning without Commit lets the Txn roll back and close its savepoint,
  // and *size is left untouched.
  if (sqlite3_changes(db_) == 0) return false;
  t.Commit();
  if (size) *size = static_cast<std::int64_t>(blob.size()) + 256;
  return true;
}

// Puts the item at the end of the target folder and keeps its entry id. Moving within the same
// folder also sends it to the end: with positions 1, 2, 3 the first item gets 4.
bool MailStore::MoveItem(std::int64_t id, std::int64_t folder) {
  Txn t(*conn_);
  Stmt s(*conn_,
         "UPDATE items SET folder=?, position=(SELECT COALESCE(MAX(position), 0) + 1 FROM items "
         "WHERE folder=?) WHERE id=?");
  s.Bind(1, folder).Bind(2, folder).Bind(3, id).Step();
  if (sqlite3_changes(db_) == 0) return false;
  t.Commit();
  return true;
}

// The remaining positions are not renumbered, since only their order matters: after deleting 2
// from 1, 2, 3, index 1 is the item at position 3.
bool MailStore::DeleteItem(std::int64_t id) {
  Txn t(*conn_);
  Stmt s(*conn_, "DELETE FROM items WHERE id=?");
  s.Bind(1, id).Step();
  if (sqlite3_changes(db_) == 0) return false;
  t.Commit();
  return true;
}

// A missing key gives nullopt, which callers can tell apart from a key stored with an empty value.
std::optional<std::string> MailStore::Setting(const std::string& key) {
  Reads r(*this);
  Stmt s(*conn_, "SELECT value FROM settings WHERE key=?");
  s.Bind(1, key);
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

void MailStore::SetSetting(const std::string& key, const std::string& value) {
  Txn t(*conn_);
  Stmt s(*conn_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
  s.Bind(1, key).Bind(2, value).Step();
  t.Commit();
}

// Fills both directions together so that they agree. The guid must already be in its folded form,
// as that is the key NamedPropertyId looks up.
void MailStore::RememberNamed(int id, const std::string& guid, int number) {
  namedById_[id] = {guid, number};
  namedByPair_[{guid, number}] = id;
}

int MailStore::NamedPropertyId(const std::string& guid, int number) {
  // Folded once up front, so that the cache, the table and the insert all use the same spelling.
  std::string g = Fold(guid);
  if (auto it = namedByPair_.find({g, number}); it != namedByPair_.end()) return it->second;
  {
    Reads r(*this);
    Stmt s(*conn_, "SELECT id FROM named WHERE guid=? AND number=?");
    s.Bind(1, g).Bind(2, static_cast<std::int64_t>(number));
    if (s.Step()) {
      int id = static_cast<int>(s.Int(0));
      RememberNamed(id, g, number);
      return id;
    }
  }
  Txn t(*conn_);
  std::int64_t next = 0x8100;
  {
    // On an empty table MAX gives one row holding NULL, which reads as 0, and numbering starts at
    // 0x8100. If the highest id is 0x8104, the next is 0x8105. The scope ends this read before the
    // insert.
    Stmt m(*conn_, "SELECT MAX(id) FROM named");
    if (m.Step() && m.Int(0) >= 0x8100) next = m.Int(0) + 1;
  }
  // Ids run from 0x8100 to 0xFFFE, which leaves room for 32511. Raising here rolls the transaction
  // back.
  if (next > 0xFFFE) Raise(kFailed, "Outlook", "No named property ids left");
  Stmt s(*conn_, "INSERT INTO named(id, guid, number) VALUES(?,?,?)");
  s.Bind(1, next).Bind(2, g).Bind(3, static_cast<std::int64_t>(number)).Step();
  t.Commit();
  // Inside a batch the id is not committed yet: a rolled-back batch takes it back.
  if (conn_->Settled()) RememberNamed(static_cast<int>(next), g, number);
  return static_cast<int>(next);
}

// The reverse of NamedPropertyId. The guid comes back in its folded form, which may differ from
// the spelling first passed in.
std::optional<std::pair<std::string, int>> MailStore::NamedPropertyOf(int id) {
  if (auto it = namedById_.find(id); it != namedById_.end()) return it->second;
  Reads r(*this);
  Stmt s(*conn_, "SELECT guid, number FROM named WHERE id=?");
  s.Bind(1, static_cast<std::int64_t>(id));
  if (!s.Step()) return std::nullopt;
  auto found = std::make_pair(s.Text(0), static_cast<int>(s.Int(1)));
  // Read inside an open batch, the row may still be rolled back.
  if (conn_->Settled()) RememberNamed(id, found.first, found.second);
  return found;
}

}  // namespace outlook
