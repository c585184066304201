// How a command-line backup tells its end: a line in the program's log
// always, and a desktop notification when systemd ran it (the daily timer)
// and it did not end as asked. The real program runs against a session bus
// of the test's own, on which the test answers as the desktop's
// notification service.

#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QVariantMap>

#include <cstdlib>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct Notification {
    QString application;
    QString summary;
    QString body;
    int urgency = -1;
};

// Answers Notify on the bus as a notification service does, keeping what it
// was asked to show.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Notification> shown;

public slots:
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        shown.push_back({application, summary, body, hints.value("urgency", -1).toInt()});
        return static_cast<uint>(shown.size());
    }
};

std::unique_ptr<testsupport::TemporaryFolder> work;
std::unique_ptr<QProcess> sessionBus;
std::string busAddress;

class BackupOutcomeReport : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<testsupport::TemporaryFolder>();
        fs::create_directories(Bin());
        const char* build = std::getenv("QVX_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        fs::copy_file(fs::path(build) / "backup", Bin() / "backup");
    }

    fs::path Bin() const { return folder->Path() / "bin"; }
    fs::path State() const { return folder->Path() / "state"; }
    fs::path Log() const { return State() / "quorvex-backup" / "backup.log"; }

    // A backup of a prefix that does not exist, which fails; the event loop
    // runs meanwhile, so the service can answer.
    int RunFailingBackup(bool bySystemd) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WINEPREFIX", QString::fromStdString((folder->Path() / "no prefix").string()));
        environment.insert("XDG_STATE_HOME", QString::fromStdString(State().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder->Path() / "config").string()));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(busAddress));
        environment.remove("DISPLAY");
        environment.remove("INVOCATION_ID");
        if (bySystemd)
            environment.insert("INVOCATION_ID", "0123456789abcdef0123456789abcdef");
        QProcess process;
        process.setProcessEnvironment(environment);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QString::fromStdString((Bin() / "backup").string()), {"--backup"});
        if (!finished.wait(120000))
            return -1;
        return process.exitCode();
    }

    std::unique_ptr<testsupport::TemporaryFolder> folder;
};

TEST_F(BackupOutcomeReport, AFailedScheduledBackupIsNotifiedAndLogged) {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), "service");
    ASSERT_TRUE(bus.isConnected());
    NotificationService service;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));

    EXPECT_EQ(RunFailingBackup(true), 1);
    ASSERT_EQ(service.shown.size(), 1u);
    EXPECT_EQ(service.shown[0].application, "Quorvex Backup");
    EXPECT_EQ(service.shown[0].summary, "The scheduled backup failed");
    EXPECT_TRUE(service.shown[0].body.contains("journalctl --user -u quorvex-backup.service"))
        << service.shown[0].body.toStdString();
    EXPECT_EQ(service.shown[0].urgency, 2);

    // Started by hand, the run's own standard error tells; no notification.
    EXPECT_EQ(RunFailingBackup(false), 1);
    EXPECT_EQ(service.shown.size(), 1u);

    const std::string log = testsupport::ReadFile(Log());
    EXPECT_NE(log.find(" scheduled backup failed (exit code 1)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" backup failed (exit code 1)\n", log.find('\n')), std::string::npos) << log;

    bus.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("service");
}

TEST_F(BackupOutcomeReport, WithoutANotificationServiceTheRunEndsAsItWould) {
    EXPECT_EQ(RunFailingBackup(true), 1);
    EXPECT_NE(testsupport::ReadFile(Log()).find("scheduled backup failed"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    work = std::make_unique<testsupport::TemporaryFolder>();
    busAddress = "unix:path=" + (work->Path() / "bus").string();
    sessionBus = std::make_unique<QProcess>();
    sessionBus->start("dbus-daemon",
                      {"--session", "--nofork", "--print-address", QString::fromStdString("--address=" + busAddress)});
    // The daemon prints its address once it listens.
    if (!sessionBus->waitForStarted(30000) || !sessionBus->waitForReadyRead(30000)) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    sessionBus->terminate();
    sessionBus->waitForFinished(30000);
    sessionBus.reset();
    work.reset();
    return result;
}

#include "backup_outcome_report_test.moc"
