#pragma once

#include <QByteArray>

#include <cstdint>

namespace app {

// Names shared by every copy of the program: the single-instance lock and
// the message a later start sends to bring the running copy to the front.
inline constexpr char InstanceMutexName[] = "DSMZQEBPEUADRBPOZHTVMB468";
inline constexpr char ActivationMessageName[] = "RESTOREMSG123";
inline constexpr std::uint32_t ActivationWParam = 0x51564B31;
inline constexpr std::uint32_t ActivationLParam = 0x00C0FFEE;

// The message as sent: its name and the two fixed values.
QByteArray MakeActivationMessage();

// True only for the activation message carrying both fixed values.
bool IsActivationMessage(const QByteArray& message);

}  // namespace app
