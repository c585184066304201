/*
 * Creates a prefix with drive C: in a temporary folder and makes it current until destruction. The
 * earlier prefix is noted before the switch, so nested objects must end in reverse order.
 */
#include "support/hand_made_prefix.h"

#include "platform/wine_prefix.h"
#include "support/test_files.h"

namespace testsupport {

HandMadePrefix::HandMadePrefix()
    : folder_("qvx-prefix"), root_(folder_.Path() / "prefix"), previous_(platform::CurrentPrefix().Root()) {
    std::filesystem::create_directories(DriveC());
    std::filesystem::create_directories(root_ / "dosdevices");
    MapDevice("c:", "../drive_c");
    platform::SetCurrentPrefix(root_);
}

// The first constructor has finished before the hives are written, so if writing throws, the
// destructor still restores the previous prefix.
HandMadePrefix::HandMadePrefix(const std::string& userSections, const std::string& machineSections) : HandMadePrefix() {
    WriteHive(Hive::User, userSections);
    WriteHive(Hive::Machine, machineSections);
}

HandMadePrefix::~HandMadePrefix() {
    platform::SetCurrentPrefix(previous_);
}

void HandMadePrefix::WriteHive(Hive hive, const std::string& sections) const {
    WriteFile(root_ / (hive == Hive::User ? "user.reg" : "system.reg"), HiveHeader(hive) + "\n" + sections);
}

void HandMadePrefix::MapDevice(const std::string& name, const std::filesystem::path& target) const {
    // Throws if the name is already mapped, as c: is from the start.
    std::filesystem::create_symlink(target, root_ / "dosdevices" / name);
}

}  // namespace testsupport
