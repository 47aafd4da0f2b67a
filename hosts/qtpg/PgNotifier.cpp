/*
 * The socket notifier and the 250 ms timer both lead to Process, which reads what has arrived and
 * then lets Watch follow the connection to its current socket.
 */
#include "hosts/qtpg/PgNotifier.h"

#include <QSocketNotifier>
#include <QTimer>

#include "contracts/data/PgConnection.h"
#include "contracts/framework/Exceptions.h"

namespace holo {

TPgNotifier::TPgNotifier(TPgConnection* Connection, QObject* Parent) : QObject(Parent), FConnection(Connection) {
  FConnection->OnSocketChanged = [this](TPgConnection*) { Watch(); };
  FTimer = new QTimer(this);
  FTimer->setInterval(250);
  connect(FTimer, &QTimer::timeout, this, &TPgNotifier::Process);
  FTimer->start();
  Watch();
}

TPgNotifier::~TPgNotifier() {
  // The callback captures this, so it has to go with the object; the connection must therefore
  // still exist here.
  if (FConnection) FConnection->OnSocketChanged = nullptr;
}

void TPgNotifier::Watch() {
  const int socket = FConnection->Socket();
  // An unchanged socket keeps its notifier, so the call after each Process usually costs one
  // comparison.
  if (FNotifier && FNotifier->socket() == socket) return;
  FNotifier.reset();
  if (socket < 0) return;
  FNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, &TPgNotifier::Process);
}

void TPgNotifier::Process() {
  try {
    const int n = FConnection->ProcessNotifications();
    FReceived += n;
    if (n > 0) emit processed(n);
  } catch (const Exception& e) {
    emit failed(QString::fromStdString(e.Message()));
  }
  // a lost session gave up its socket: watch the new one, or none
  Watch();
}

}  // namespace holo
