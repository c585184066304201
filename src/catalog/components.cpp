/*
 * Holds the constant table of everything a backup can contain and answers look-ups in it. A row
 * ties a component's kind to its texts, its storage form and either the registry dumps that save
 * it or the function that finds its place on this system. Callers receive references and spans
 * into the table, which lives as long as the program, so they neither copy nor free anything. The
 * order of the rows matters to the look-ups and is checked while compiling.
 */
#include "catalog/components.h"

#include "mailenv/component_exporters.h"
#include "mailenv/identities.h"

#include <QtGlobal>

namespace catalog {

namespace {

constexpr RegistryDump kAccountsDumps[] = {{".acc", mailenv::ExportAccountsKey, 100}};
constexpr RegistryDump kRulesDumps[] = {{".rul", mailenv::ExportRulesKey, 100}};
constexpr RegistryDump kBlockedSendersDumps[] = {{".bsl", mailenv::ExportBlockSendersKey, 100}};
constexpr RegistryDump kSignaturesDumps[] = {{".sig", mailenv::ExportSignaturesKey, 100}};
// The percentages rise in staging order and end at 100, as the progress shown for the component
// follows them. The first extension must stay equal to the one in the Settings row.
constexpr RegistryDump kSettingsDumps[] = {
    {".set", mailenv::ExportMailKey, 18},     {".se0", mailenv::ExportMainKey, 35},
    {".se1", mailenv::ExportColumnsKey, 45},  {".se2", mailenv::ExportDontShowDialogsKey, 60},
    {".se3", mailenv::ExportMailNoteKey, 80}, {".se4", mailenv::ExportNewsKey, 100},
};

constexpr ComponentPlace kStoreRoot = mailenv::GetIdentityStoreRoot;
// These places belong to the user and not to an identity, so the lambdas drop the argument. They
// capture nothing, which lets them convert to the plain function pointer ComponentPlace.
constexpr ComponentPlace kAddressBookFile = [](const std::string&) { return mailenv::GetAddressBookFile(); };
constexpr ComponentPlace kMyDocumentsFolder = [](const std::string&) { return mailenv::GetMyDocumentsFolder(); };
constexpr ComponentPlace kFavoritesFolder = [](const std::string&) { return mailenv::GetFavoritesFolder(); };

using enum ComponentKind;
using enum ComponentScope;
using enum StorageForm;

// QT_TRANSLATE_NOOP only marks a text for translation and leaves the literal as it is, so whoever
// shows it must translate it with the same context. The spaces around the status lines are part of
// the text looked up. Place is null in the dump forms and StagedFileName is null in all but the
// single file form, so look at Form before using them.
constexpr ComponentRow kComponents[] = {
    {Messages,
     QT_TRANSLATE_NOOP("catalog::Components", "Messages"),
     Identity,
     MessageStore,
     ".dbx",
     {},
     kStoreRoot,
     nullptr,
     183,
     QT_TRANSLATE_NOOP("Progress", "Copying messages"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Email Messages ")},
    {Accounts, QT_TRANSLATE_NOOP("catalog::Components", "Accounts"), Identity, AccountsDump, ".acc", kAccountsDumps,
     nullptr, nullptr, 181, QT_TRANSLATE_NOOP("Progress", "Copying accounts"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Mail Accounts ")},
    {MessageRules, QT_TRANSLATE_NOOP("catalog::Components", "Message Rules"), Identity, IdentityDump, ".rul",
     kRulesDumps, nullptr, nullptr, 191, QT_TRANSLATE_NOOP("Progress", "Copying rules"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Message Rules ")},
    {BlockedSenders, QT_TRANSLATE_NOOP("catalog::Components", "Blocked Senders List"), Identity, IdentityDump, ".bsl",
     kBlockedSendersDumps, nullptr, nullptr, 195, QT_TRANSLATE_NOOP("Progress", "Copying list of blocked senders"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Blocked Senders List ")},
    {Signatures, QT_TRANSLATE_NOOP("catalog::Components", "Signatures"), Identity, IdentityDump, ".sig",
     kSignaturesDumps, nullptr, nullptr, 190, QT_TRANSLATE_NOOP("Progress", "Copying signatures"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Message Signatures ")},
    {Settings, QT_TRANSLATE_NOOP("catalog::Components", "Settings"), Identity, IdentityDump, ".set", kSettingsDumps,
     nullptr, nullptr, 188, QT_TRANSLATE_NOOP("Progress", "Copying settings"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Outlook Settings ")},
    {AddressBook,
     QT_TRANSLATE_NOOP("catalog::Components", "Address Book"),
     Common,
     SingleFile,
     ".wab",
     {},
     kAddressBookFile,
     "ab.wab",
     184,
     QT_TRANSLATE_NOOP("Progress", "Copying address book"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Address Book ")},
    {MyDocuments,
     QT_TRANSLATE_NOOP("catalog::Components", "My Documents"),
     Common,
     Folder,
     ".doc",
     {},
     kMyDocumentsFolder,
     nullptr,
     185,
     QT_TRANSLATE_NOOP("Progress", "Copying My Documents"),
     QT_TRANSLATE_NOOP("Progress", " Restoring My Documents ")},
    {Favorites,
     QT_TRANSLATE_NOOP("catalog::Components", "Favorites"),
     Common,
     Folder,
     ".fav",
     {},
     kFavoritesFolder,
     nullptr,
     186,
     QT_TRANSLATE_NOOP("Progress", "Copying Favorites"),
     QT_TRANSLATE_NOOP("Progress", " Restoring Favorites ")},
};

// Component() finds a row by its kind's position, and ComponentsOf() takes
// a scope as one run of rows.
constexpr bool RowsInKindOrderAndScopesInRuns() {
    for (std::size_t row = 0; row < std::size(kComponents); ++row) {
        if (static_cast<std::size_t>(kComponents[row].Kind) != row)
            return false;
        // With two scopes, refusing a step from Common back to Identity is enough to keep each
        // scope in one run; a third scope would need a wider test.
        if (row > 0 && kComponents[row - 1].Scope == Common && kComponents[row].Scope == Identity)
            return false;
    }
    return true;
}
static_assert(RowsInKindOrderAndScopesInRuns());

}  // namespace

const ComponentRow& Component(ComponentKind kind) {
    // There is no range check, and the compile-time test walks the rows, not the enumerators, so a
    // new kind needs its row added together with it.
    return kComponents[static_cast<std::size_t>(kind)];
}

std::span<const ComponentRow> AllComponents() {
    return kComponents;
}

std::span<const ComponentRow> ComponentsOf(ComponentScope scope) {
    const std::span<const ComponentRow> all = kComponents;
    std::size_t first = 0;
    // For Common, first stops at row 6 and end runs to 9, giving the last three rows. A scope
    // without rows would give an empty span.
    while (first < all.size() && all[first].Scope != scope)
        ++first;
    std::size_t end = first;
    while (end < all.size() && all[end].Scope == scope)
        ++end;
    return all.subspan(first, end - first);
}

}  // namespace catalog
