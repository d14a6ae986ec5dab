#pragma once
// Test support: puts the contact services' state back as if the library had just been loaded.

namespace addin {

namespace modRedemption {
// Forgets the index columns, the security wrapper's utilities and absence, the own address and
// the unique-contacts list.
void ResetForTests();
}  // namespace modRedemption

namespace modContactsSync {
// Forgets the client path held since the first export.
void ResetForTests();
}  // namespace modContactsSync

}  // namespace addin
