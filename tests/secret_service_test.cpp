// The secret store against a real secret service: GNOME Keyring on a session
// bus of the test's own, with a keyring in the test's own folder.

#include "platform/secret_service.h"
#include "platform/secret_store.h"

#include "secret_store_refusal.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

const QString secretsBusName = QStringLiteral("org.freedesktop.secrets");
const std::string storeName = "/opt/quorvex/backup.opt";

std::filesystem::path folder;
std::unique_ptr<QProcess> sessionBus;
std::unique_ptr<QProcess> keyring;

bool SecretsOnTheBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsBusName);
}

// Waits on the bus itself for the service's name to come or go, for half a
// minute at most.
bool WaitForSecretsOnTheBus(bool wanted) {
    QDBusServiceWatcher watcher(secretsBusName, QDBusConnection::sessionBus());
    QEventLoop loop;
    QObject::connect(&watcher,
                     wanted ? &QDBusServiceWatcher::serviceRegistered : &QDBusServiceWatcher::serviceUnregistered,
                     &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (SecretsOnTheBus() != wanted)
        loop.exec();
    return SecretsOnTheBus() == wanted;
}

// The keyring daemon, its login keyring made and unlocked with
// the password it reads from its input.
bool StartKeyring() {
    keyring = std::make_unique<QProcess>();
    keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring->start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    if (!keyring->waitForStarted(30000))
        return false;
    keyring->write("keyring password");
    keyring->closeWriteChannel();
    return WaitForSecretsOnTheBus(true);
}

bool StopKeyring() {
    keyring->terminate();
    const bool ended = keyring->waitForFinished(30000);
    keyring.reset();
    return ended && WaitForSecretsOnTheBus(false);
}

platform::SecretStore Store() {
    return platform::SecretStore(storeName, folder / "config");
}

std::string Record() {
    return testsupport::ReadFile(Store().RecordFile());
}

std::string InTheService() {
    std::string secret;
    const auto outcome = platform::ReadServiceSecret(storeName, secret);
    return outcome.result == platform::SecretServiceResult::Done ? secret : "(" + outcome.error + ")";
}

}  // namespace

// One story in one process: the secret service library keeps its session
// with a service for the life of the process, so a service started again
// here would not be reached again.
TEST(SecretService, KeepsTheSecretOnceItRunsAndFailsClosedWhenItCannot) {
    ASSERT_FALSE(platform::SecretServiceRuns());
    ASSERT_TRUE(Store().Save("in the file"));
    EXPECT_EQ(Record(), "QVXSECRET1 file\nin the file");

    ASSERT_TRUE(StartKeyring()) << "GNOME Keyring did not come up";
    ASSERT_TRUE(platform::SecretServiceRuns());
    EXPECT_EQ(Store().Load(), "in the file");

    ASSERT_TRUE(Store().Save("in the keyring"));
    EXPECT_EQ(Record(), "QVXSECRET1 secret-service\n") << "only where it is, on disk";
    struct stat status {};
    ASSERT_EQ(::stat(Store().RecordFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(InTheService(), "in the keyring");
    EXPECT_EQ(Store().Load(), "in the keyring");

    ASSERT_TRUE(Store().Remove());
    EXPECT_FALSE(Store().Load().has_value());
    std::string left;
    EXPECT_EQ(platform::ReadServiceSecret(storeName, left).result, platform::SecretServiceResult::NotFound);

    ASSERT_TRUE(Store().Save("taken away"));
    ASSERT_EQ(platform::RemoveServiceSecret(storeName).result, platform::SecretServiceResult::Done);
    const std::string gone = RefusalOf(Store());
    EXPECT_NE(gone.find("no longer holds it"), std::string::npos) << gone;

    ASSERT_TRUE(Store().Save("out of reach"));
    ASSERT_TRUE(StopKeyring());
    EXPECT_FALSE(platform::SecretServiceRuns());
    const std::string stopped = RefusalOf(Store());
    EXPECT_NE(stopped.find("which is not running"), std::string::npos) << stopped;
}

int main(int argc, char** argv) {
    const testsupport::TemporaryFolder temporary("qvx-secret-service");
    folder = temporary.Path();
    std::filesystem::create_directory(folder / "home");
    std::filesystem::create_directory(folder / "runtime");
    ::chmod((folder / "runtime").c_str(), 0700);
    // The keyring keeps its files under the test's own home; a desktop named
    // in the environment could make QtKeychain choose another backend.
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "home" / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    for (const char* desktopVariable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                        "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
        ::unsetenv(desktopVariable);

    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    const std::string busAddress = "unix:path=" + (folder / "runtime" / "bus").string();
    sessionBus = std::make_unique<QProcess>();
    sessionBus->start("dbus-daemon",
                      {"--session", "--nofork", "--print-address", QString::fromStdString("--address=" + busAddress)});
    // The daemon prints its address once it listens.
    if (!sessionBus->waitForStarted(30000) || !sessionBus->waitForReadyRead(30000)) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);

    const int result = RUN_ALL_TESTS();
    if (keyring)
        StopKeyring();
    sessionBus->terminate();
    sessionBus->waitForFinished(30000);
    sessionBus.reset();
    return result;
}
