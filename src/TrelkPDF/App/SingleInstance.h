#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace trelk {

// One running program per user: the first launch listens on a local socket that only its user
// may open; a later launch hands its files over to it (or, with none, asks it to come to the
// front) and exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: in the user's runtime folder when there is one, else in the temporary
    // folder under the user's id.
    static QString socketPath();

    // Sends the files (absolute paths, in order) to the running program; true when it took them.
    static bool forwardToRunningInstance(const QStringList& files, int timeoutMilliseconds = 3000);
    // Starts listening; false when the socket cannot be made (the program then runs on its own).
    bool listen();

signals:
    // A later launch handed these files over (possibly none: come to the front).
    void filesReceived(const QStringList& files);

private:
    QLocalServer* m_server = nullptr;
};

} // namespace trelk
