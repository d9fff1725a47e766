#pragma once

#include <QObject>

class QSocketNotifier;

namespace orv::gui {

// SIGTERM and SIGHUP (the desktop logging out, the machine shutting down) arrive as a Qt signal
// on the event loop, where the program can log off in order.
class UnixSignals : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace orv::gui
