#include "app/ui/SingleUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace velmora {

namespace {
const char kName[] = "VeJPG2PDF";
// One request per line: "open " and a path in base64 (any bytes may be in a
// file name), then "activate".
const char kActivate[] = "activate";
const char kOpen[] = "open ";

std::string Absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return path;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data()) + "/" + path;
}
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

bool TSingleInstance::SignalFirst(const std::vector<std::string>& paths, int timeoutMs) {
  QByteArray message;
  for (const std::string& path : paths)
    message += kOpen + QByteArray::fromStdString(Absolute(path)).toBase64() + '\n';
  message += QByteArray(kActivate) + '\n';
  // The first copy may hold the lock but not listen yet: retry until the deadline.
  QDeadlineTimer deadline(timeoutMs);
  do {
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(200)) {
      socket.write(message);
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
    auto paths = std::make_shared<std::vector<std::string>>();
    // Lines may arrive in pieces: only whole lines are read.
    auto read = [this, socket, paths] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line.startsWith(kOpen)) {
          const QByteArray path = QByteArray::fromBase64(line.mid(int(sizeof kOpen) - 1));
          if (!path.isEmpty()) paths->push_back(path.toStdString());
        } else if (line == kActivate) {
          if (!paths->empty()) emit PathsReceived(std::exchange(*paths, {}));
          emit Activated();
        }
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // The message may have arrived with the connection.
    read();
  }
}

} // namespace velmora
