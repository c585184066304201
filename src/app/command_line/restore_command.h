#pragma once

#include "app/command_line/command_line_options.h"
#include "restore/restore_plan.h"
#include "restore/restore_selection.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace app {

// backup --restore ARCHIVE: the Restore command without a window. Unpacks the
// archive into the staging folder and restores what the restore wizard
// offers ticked, with its mapping by user name, or what --only and --map
// make of it; progress on standard error. A ".pak" opens with the first
// line of input when --password-stdin is given, else with the stored
// password. Refuses while Wine runs in the prefix, before anything is
// unpacked. SIGINT and SIGTERM stop it as Cancel does. Answers an ExitCode.
int RunRestoreCommand(const CommandLineOptions& options, std::istream& input);

// What a command-line restore restores.
struct RestoreChoice {
    std::vector<restore::RestoreNode> Roots;
    std::vector<restore::MappingLine> Mappings;
    // The saved identities with a chosen component and no identity here to
    // go to, in tree order: their components are passed over.
    std::vector<std::string> Unmapped;
};

// Why a --map names no present identity, or two --map name the same one;
// nothing when every target is sound. Known before anything is unpacked.
std::optional<std::string> MappingTargetsRefusal(const CommandLineOptions& options,
                                                 const restore::PresentIdentities& present);

// The wizard's first offer for the selection and the present identities,
// narrowed by --only (a component not named is unchecked) and re-pointed by
// --map: a mapped saved identity goes into the present identity named, which
// then takes no namesake of its own. Nothing, with why in refusal, when a
// --map names no saved identity of the archive or no present identity, or
// names one of them twice.
std::optional<RestoreChoice> CommandLineRestoreChoice(const CommandLineOptions& options,
                                                      const restore::RestoreSelection& selection,
                                                      const restore::PresentIdentities& present, std::string& refusal);

}  // namespace app
