#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace catalog {

// The nine things a backup can hold, in tree order: those of each identity,
// then those under "Common".
enum class ComponentKind : std::uint8_t {
    Messages,
    Accounts,
    MessageRules,
    BlockedSenders,
    Signatures,
    Settings,
    AddressBook,
    MyDocuments,
    Favorites,
};

// Whether a component exists once per identity or once for the whole user.
enum class ComponentScope : std::uint8_t { Identity, Common };

// How a component is kept in an archive; the backup and the restore side
// each turn a form into the routine that stages or restores it.
enum class StorageForm : std::uint8_t {
    MessageStore,  // every file directly in the identity's message store folder, attributes as copied
    AccountsDump,  // a registry dump of the accounts, re-rooted under the target identity's accounts key
    IdentityDump,  // registry dumps written back within the target identity's own key
    SingleFile,    // one file, put back where the saved line says or where this system keeps it
    Folder,        // a whole folder tree, every item with the attributes its line saved
};

// Dumps a registry branch of the identity into fileName (a Windows path) and
// answers the full key path it dumped.
using DumpExporter = std::string (*)(const std::string& fileName, const std::string& identityId);

// One registry dump of a component, staged as "<identity number><Extension>".
struct RegistryDump {
    const char* Extension;
    DumpExporter Export;
    int PercentAfter;  // the progress once it is staged
};

// Where a file or folder component lives on this system (a Windows path,
// empty when it has none); identityId is empty for a common component.
using ComponentPlace = std::string (*)(const std::string& identityId);

struct ComponentRow {
    ComponentKind Kind;
    const char* Name;  // as both trees and --only name it ("Message Rules")
    ComponentScope Scope;
    StorageForm Form;
    // The extension that tells the component's index lines apart; for several
    // dumps the first one's, which leads the restore to the others.
    const char* Extension;
    std::span<const RegistryDump> Dumps;  // the dump forms: what is dumped, in order
    ComponentPlace Place;                 // the file and folder forms
    const char* StagedFileName;           // the single file form: its name in the staging folder
    int Image;                            // its picture in both trees
    const char* CopyCaption;              // the progress caption while it is staged
    const char* StatusLine;               // the restore run's status line while it is restored
};

const ComponentRow& Component(ComponentKind kind);

// Every component in tree order, and those of one scope in tree order.
std::span<const ComponentRow> AllComponents();
std::span<const ComponentRow> ComponentsOf(ComponentScope scope);

}  // namespace catalog
