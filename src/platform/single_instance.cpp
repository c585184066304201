/*
 * Lets one copy per user run and lets later copies hand it a line of text. Claim takes the lock
 * and then listens on the local socket; a copy whose Claim returned false can call Send, and the
 * first copy emits MessageReceived and echoes the line as its answer. The lock alone decides who
 * is first. The first copy answers from its event loop, so that loop must be running.
 */
#include "platform/single_instance.h"

#include "platform/private_files.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>
#include <cstdlib>

namespace platform {

namespace {

// The name "app", uid 1000 and ".lock" give "app-1000.lock".
std::filesystem::path OwnFile(const std::filesystem::path& folder, const QString& name, const char* ending) {
    return folder / (name.toStdString() + "-" + std::to_string(getuid()) + ending);
}

}  // namespace

std::optional<std::filesystem::path> PrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The temp folder serves when XDG_RUNTIME_DIR is unset, empty or not a directory; it may be
    // shared, hence the uid in the folder's name.
    const std::filesystem::path base = runtime && *runtime && std::filesystem::is_directory(runtime, error)
                                           ? std::filesystem::path(runtime)
                                           : std::filesystem::path(QDir::tempPath().toStdString());
    const std::filesystem::path folder = base / ("quorvex-" + std::to_string(getuid()));
    if (!MakePrivateFolder(folder))
        return std::nullopt;
    return folder;
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name), folder_(PrivateRuntimeFolder()) {}

// Defined here because destroying the unique_ptr needs the full QLockFile, which the header only
// declares.
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
    if (!folder_)
        return true;
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(OwnFile(*folder_, name_, ".lock").string()));
    // Only a lock whose process has ended is stale, however old it is.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        // Only this error means another copy holds the lock. On others, such as a missing
        // permission, the copy runs on without a lock and without listening.
        const bool heldByAnother = lock_->error() == QLockFile::LockFailedError;
        lock_.reset();
        return !heldByAnother;
    }
    AcceptConnections();
    return true;
}

void SingleInstance::AcceptConnections() {
    const QString socketPath = QString::fromStdString(OwnFile(*folder_, name_, ".socket").string());
    server_ = new QLocalServer(this);
    // Restricts the socket to this user; it has to be set before listen to take effect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        // We hold the lock, so a socket left there belongs to a copy that ended.
        QLocalServer::removeServer(socketPath);
        server_->listen(socketPath);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* connection = server_->nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
                // A message can arrive in pieces; until its line break is there, the next
                // readyRead is awaited.
                if (!connection->canReadLine())
                    return;
                const QByteArray message = connection->readLine().trimmed();
                // Emitted before the echo is written, so directly connected slots have finished by
                // the time the sender gets its answer.
                emit MessageReceived(message);
                connection->write(message + '\n');
                connection->flush();
                connection->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::Send(const QByteArray& message, int timeoutMilliseconds) const {
    if (!folder_)
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(OwnFile(*folder_, name_, ".socket").string()));
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    // The receiver reads up to a line break, so one inside the message would cut it short and the
    // echo would not match.
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    while (!socket.canReadLine()) {
        // The timeout applies to each wait separately, so a call can last longer than the given
        // time in total.
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.readLine().trimmed() == message;
}

}  // namespace platform
