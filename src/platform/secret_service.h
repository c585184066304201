#pragma once

#include <string>

namespace platform {

// The desktop's secret service (a Secret Service such as GNOME Keyring or
// KeePassXC, or KWallet) through QtKeychain, with entries under the service
// name "Quorvex Backup". Each call waits for its answer in a local event loop,
// so it needs the application object; it may wait for the person at the
// screen, whom the service can ask to unlock their keyring.

// True when an application object exists and a secret service holds its name
// on the session bus right now. Only the bus is asked, never the service, so a
// session without one (a test, a bare session) never waits on it.
bool SecretServiceRuns();

enum class SecretServiceResult { Done, NotFound, Failed };

struct SecretServiceOutcome {
    SecretServiceResult result = SecretServiceResult::Failed;
    std::string error;  // the service's own words when it failed
};

// Read puts what it found into secret.
SecretServiceOutcome ReadServiceSecret(const std::string& key, std::string& secret);
SecretServiceOutcome WriteServiceSecret(const std::string& key, const std::string& secret);
SecretServiceOutcome RemoveServiceSecret(const std::string& key);

}  // namespace platform
