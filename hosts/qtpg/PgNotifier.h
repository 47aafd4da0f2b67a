#pragma once
// TPgNotifier: brings a TPgConnection's change notifications to the Qt
// event loop. It watches the session's socket with a QSocketNotifier and
// calls ProcessNotifications on the user-interface thread as soon as the
// server sends something, so that following datasets refresh and their
// links (the trees) hear of it there. A slow timer picks up the refreshes
// that waited for an edit to end. A failure of a refresh is reported
// through the failed signal, never thrown into the event loop.
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace holo {

class TPgConnection;

class TPgNotifier : public QObject {
  Q_OBJECT
 public:
  explicit TPgNotifier(TPgConnection* Connection, QObject* Parent = nullptr);
  ~TPgNotifier() override;
  TPgConnection* Connection() const { return FConnection; }
  // How many notifications were read so far.
  int Received() const { return FReceived; }

 signals:
  void failed(const QString& Message);
  void processed(int Count);

 private:
  void Watch();
  void Process();

  TPgConnection* FConnection;
  std::unique_ptr<QSocketNotifier> FNotifier;
  QTimer* FTimer = nullptr;
  int FReceived = 0;
};

}  // namespace holo
