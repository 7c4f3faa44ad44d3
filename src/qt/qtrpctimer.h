// The GUI's RPC timers: the debug console registers a QtRPCTimerInterface
// with the RPC server (when no factory is registered yet), and the server
// asks it for a timer whenever a command schedules work for later.
//
// A timer belongs to the thread that creates it, which must run an event
// loop; its function runs there. The factory keeps no state.
#ifndef YELT_QT_QTRPCTIMER_H
#define YELT_QT_QTRPCTIMER_H

#include <rpc/server.h>

#include <cstdint>
#include <functional>

#include <QObject>
#include <QTimer>

// One pending run. Destroying it before it fires cancels the run: the
// function is released first, then the timer, which stops with it.
class QtRPCTimerBase : public QObject, public RPCTimerBase
{
    Q_OBJECT

public:
    // Runs func once, millis milliseconds from now (also beyond the toolkit
    // timer's 32-bit range).
    QtRPCTimerBase(const std::function<void()>& func, int64_t millis);
    ~QtRPCTimerBase() override = default;

    // The longest single wait of the toolkit timer; tests lower it to see a
    // long delay served in steps.
    static void TEST_setLongestWait(int millis);

private Q_SLOTS:
    void timeout();

private:
    void startNextWait();

    QTimer m_timer;
    std::function<void()> m_func;
    int64_t m_remaining;
};

class QtRPCTimerInterface : public RPCTimerInterface
{
public:
    ~QtRPCTimerInterface() override = default;
    // "Qt".
    const char* FactoryName() override;
    // A new timer owned by the caller.
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override;
};

#endif
