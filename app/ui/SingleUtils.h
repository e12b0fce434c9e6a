#pragma once
// One running copy per user: the first start listens on a local socket named
// "VeJPG2PDF"; a later start hands it its files, asks it to come forward
// and ends.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace velmora {

class TSingleInstance : public QObject {
  Q_OBJECT
public:
  // folder holds the lock and the socket; empty means the user's runtime folder.
  explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
  ~TSingleInstance() override;

  // True when this process is the first one: it keeps the lock for its
  // lifetime and answers later starts.
  bool Claim();
  // Hands paths (the file system's bytes; relative ones are taken from the
  // current folder) to the first instance and asks it to come forward; true
  // when it was reached.
  bool SignalFirst(const std::vector<std::string>& paths = {}, int timeoutMs = 3000);
  QString ServerName() const { return FServerName; }

signals:
  // A later start handed over its paths (sent before Activated).
  void PathsReceived(const std::vector<std::string>& paths);
  // A later start asked this instance to come forward.
  void Activated();

private:
  void OnNewConnection();

  QString FServerName;
  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
};

} // namespace velmora
