#include "app/ui/SingleUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace velmora {

namespace {
const char kName[] = "VeJPG2PDF";
const char kActivate[] = "activate\n";
} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent) : QObject(parent) {
  // A per-user folder: another user's copy must neither block nor be raised.
  QString dir = folder;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  FServerName = QDir(dir).filePath(QString::fromLatin1(kName));
  FLock = std::make_unique<QLockFile>(FServerName + QStringLiteral(".lock"));
}

TSingleInstance::~TSingleInstance() {
  if (FServer != nullptr) FServer->close();
}

bool TSingleInstance::Claim() {
  // The lock decides who is first; it is freed by the system when the owner
  // dies, so a crashed copy never blocks the next start.
  if (!FLock->tryLock(0)) return false;
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(FServerName); // a socket left by a crashed copy
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
  FServer->listen(FServerName);
  return true;
}

bool TSingleInstance::SignalFirst(int timeoutMs) {
  // The first copy may hold the lock but not listen yet: retry until the deadline.
  QDeadlineTimer deadline(timeoutMs);
  do {
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(200)) {
      socket.write(kActivate);
      const bool sent = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(500);
      return sent;
    }
    QThread::msleep(50);
  } while (!deadline.hasExpired());
  return false;
}

void TSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->readAll().contains("activate")) emit Activated();
    });
    // The message may have arrived with the connection.
    if (socket->bytesAvailable() > 0 && socket->readAll().contains("activate")) emit Activated();
  }
}

} // namespace velmora
