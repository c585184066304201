/*
 * Holds the process-wide pointer to the interaction in use; SetInteraction has to run before
 * Interaction, which throws otherwise.
 */
#include "platform/user_interaction.h"

#include <stdexcept>

namespace platform {

namespace {
UserInteraction* currentInteraction = nullptr;
}  // namespace

UserInteraction& Interaction() {
    if (!currentInteraction)
        throw std::logic_error("no user interaction installed");
    return *currentInteraction;
}

// The pointer is not owned: the object must outlive its use here, and nullptr uninstalls it.
void SetInteraction(UserInteraction* interaction) {
    currentInteraction = interaction;
}

}  // namespace platform
