#pragma once

#include <string>

#include "restore/restore_context.h"
#include "restore/restore_plan.h"

namespace restore {

// The registry components write a dump of the staging folder back, re-keyed
// from the saved identity (the first item's IdOrAttr) to the target identity.
// A dump is outside input: what it holds is written only within the branch
// of its component, so a crafted archive cannot reach any other key. An
// unreadable dump throws (mailenv::EConvertError, ERegistryError); what was
// imported before stays.

// Accounts, re-rooted under the target identity's accounts key (its own when
// it has one, else the shared one), and written nowhere else.
void RestoreAccounts(RestoreContext& context, const RestoreNode& node, const std::string& targetId,
                     const std::string& componentName);

// Message Rules, Blocked Senders List, Signatures and Settings: the node's
// dump, then the dumps named like it with its last character replaced by 0,
// 1, 2, ... for as long as one exists (the further settings dumps), each
// written within HKEY_CURRENT_USER\Identities\<target id> only.
void RestoreRegistry(RestoreContext& context, const RestoreNode& node, const std::string& targetId,
                     const std::string& componentName);

}  // namespace restore
