#pragma once
// Test support: puts the core's module state back as if the library had just been loaded.

namespace addin {

namespace modErroHandling {
// Forgets the logging switch, the last log line and the error report state.
void ResetForTests();
}  // namespace modErroHandling

namespace modOutlookCode {
// Forgets the name space, the mail program's version and the user name read so far.
void ResetForTests();
}  // namespace modOutlookCode

namespace modMain {
// Forgets the outbox looked up for the toolbar's folder check.
void ResetForTests();
}  // namespace modMain

}  // namespace addin
