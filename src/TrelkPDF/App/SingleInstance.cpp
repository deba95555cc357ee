/*
 * Keeps one running program per user through a local socket whose path comes from socketPath. A
 * later launch calls forwardToRunningInstance, which sends its file list as one length-framed byte
 * array and then waits for a single acknowledgement byte. The running program, after listen, reads
 * whole frames from each connection, answers, and emits filesReceived. When listen finds the
 * socket path taken, it removes it and tries again only if no server there answers.
 */
#include "App/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace trelk {

namespace {

// A request is the stream of one QStringList; the answer is one byte.
constexpr char acknowledgement = 'k';

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("trelkpdf-instance"));
    // The temporary folder can be shared by all users, so the user's id goes into the name; user
    // id 1000 gives trelkpdf-instance-1000.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("trelkpdf-instance-%1").arg(::getuid()));
}

bool SingleInstance::forwardToRunningInstance(const QStringList& files, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    // The list is serialized into a byte array and that array is serialized again, so the receiver
    // reads one length-prefixed QByteArray and can tell when the whole request has arrived.
    QByteArray request;
    {
        QDataStream stream(&request, QIODevice::WriteOnly);
        stream << files;
    }
    QByteArray framed;
    {
        QDataStream stream(&framed, QIODevice::WriteOnly);
        stream << request;
    }
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    // The answer may come in a later read; each wait gets the full timeout again.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.read(1) == QByteArray(1, acknowledgement);
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Only this user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    if (!m_server->listen(path)) {
        // A socket left by a program that ended without closing it: nobody answers there.
        QLocalSocket probe;
        probe.connectToServer(path);
        // A server answering within 500 ms is a program still running, so this one gives up
        // instead of taking over its socket.
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(path);
        if (!m_server->listen(path))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream stream(socket);
                // The transaction rolls the stream back when the frame is still incomplete, so its
                // bytes stay in the socket until a later readyRead brings the rest.
                stream.startTransaction();
                QByteArray request;
                stream >> request;
                if (!stream.commitTransaction())
                    return;
                QStringList files;
                QDataStream unpack(request);
                unpack >> files;
                // The byte is written and flushed before the signal, so the sender's wait does not
                // include whatever the connected slots do.
                socket->write(QByteArray(1, acknowledgement));
                socket->flush();
                emit filesReceived(files);
            });
        }
    });
    return true;
}

} // namespace trelk
