#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

namespace platform {

// One running copy per user: a lock file held for the life of the process and
// a local socket over which a later start speaks to the first. Both live in a
// folder only this user can enter, named after the given name and the uid.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other copy runs: this process then holds the lock and
    // listens. When no private folder can be had there is nothing to
    // coordinate with, and the copy runs on its own.
    bool Claim();

    // From a later start: hands message (one line, no line break) to the first
    // copy and waits until it has handled it. True when the first answered
    // with the same message.
    bool Send(const QByteArray& message, int timeoutMilliseconds = 10000) const;

signals:
    // In the first copy, for every message a later start sends.
    void MessageReceived(const QByteArray& message);

private:
    void AcceptConnections();

    QString name_;
    std::optional<std::filesystem::path> folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

// The per-user folder for such locks and sockets: <XDG_RUNTIME_DIR or the temp
// folder>/quorvex-<uid>, made with mode 0700; nothing when it exists but is
// not a folder of this user closed to everyone else.
std::optional<std::filesystem::path> PrivateRuntimeFolder();

}  // namespace platform
