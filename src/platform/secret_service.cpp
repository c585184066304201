/*
 * Stores, reads and removes secrets in the desktop's secret service through QtKeychain. Each of
 * the three operations sets up a job under the same service name and gives it to RunJob, which
 * makes the asynchronous job look like a plain call and reduces its error to a
 * SecretServiceOutcome. SecretServiceRuns asks the session bus whether one of the known services
 * is present, without touching any secret.
 */
#include "platform/secret_service.h"

#include "platform/wipe_secret.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

// Entries are found by this name together with the key, so changing it would cut the program off
// from secrets already stored.
const QString serviceName = QStringLiteral("Quorvex Backup");

// The bus names under which the services QtKeychain speaks to answer.
const char* const serviceBusNames[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"};

// Runs the job to its end. User input waits meanwhile, so that a window
// cannot be used again while its own request is still out.
SecretServiceOutcome RunJob(QKeychain::Job& job) {
    // The callers keep their jobs on the stack, so a job must not delete itself when it finishes.
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    job.start();
    // A job may finish within start(). The quit() would then come before exec() and have no
    // effect, and the loop would wait forever.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError: return {SecretServiceResult::Done, {}};
    case QKeychain::EntryNotFound: return {SecretServiceResult::NotFound, {}};
    default: return {SecretServiceResult::Failed, job.errorString().toStdString()};
    }
}

}  // namespace

bool SecretServiceRuns() {
    if (!QCoreApplication::instance())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Only names that have an owner at this moment count; a service the bus could still start on
    // demand does not.
    for (const char* name : serviceBusNames)
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)))
            return true;
    return false;
}

SecretServiceOutcome ReadServiceSecret(const std::string& key, std::string& secret) {
    QByteArray found;
    SecretServiceOutcome outcome;
    {
        // The block ends the job before the wipe. QByteArray shares its data between copies, and
        // writing to a shared one detaches it, leaving the other copy's bytes as they were.
        QKeychain::ReadPasswordJob job(serviceName);
        job.setKey(QString::fromStdString(key));
        outcome = RunJob(job);
        if (outcome.result == SecretServiceResult::Done)
            found = job.binaryData();
    }
    // On any other result the caller's string stays unchanged. The explicit size keeps zero bytes
    // within the secret.
    if (outcome.result == SecretServiceResult::Done)
        secret.assign(found.constData(), static_cast<std::size_t>(found.size()));
    WipeSecret(found);
    return outcome;
}

SecretServiceOutcome WriteServiceSecret(const std::string& key, const std::string& secret) {
    QByteArray bytes(secret.data(), static_cast<qsizetype>(secret.size()));
    SecretServiceOutcome outcome;
    {
        QKeychain::WritePasswordJob job(serviceName);
        job.setKey(QString::fromStdString(key));
        job.setBinaryData(bytes);
        outcome = RunJob(job);
    }
    // Reached after a failed write as well, so the local copy is wiped either way.
    WipeSecret(bytes);
    return outcome;
}

SecretServiceOutcome RemoveServiceSecret(const std::string& key) {
    QKeychain::DeletePasswordJob job(serviceName);
    job.setKey(QString::fromStdString(key));
    return RunJob(job);
}

}  // namespace platform
