// The GUI's RPC timers: the debug console registers a QtRPCTimerInterface
// with the RPC server (when no factory is registered yet), and the server
// asks it for a timer whenever a command schedules work for later.
//
// A timer belongs to the thread that creates it, which must run an event
// loop; its function runs there. The server may delete a timer on any
// thread (a replaced one on the scheduling thread, the rest at shutdown on
// the core thread): the toolkit timer itself always goes on its own thread.
// The factory keeps no state.
#ifndef YELT_QT_QTRPCTIMER_H
#define YELT_QT_QTRPCTIMER_H

#include <rpc/server.h>

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

// One pending run. Destroying it, on any thread, cancels the run: the
// function no longer starts, and one running on another thread right now
// has returned when the destructor returns. The toolkit timer and the function are freed
// on the timer's own thread: at once when that is the destroying thread
// (and the function is not running), else by that thread's event loop, or
// as that thread ends.
class QtRPCTimerBase : public QObject, public RPCTimerBase
{
    Q_OBJECT

public:
    // Runs func once, millis milliseconds from now (also beyond the toolkit
    // timer's 32-bit range), on the calling thread.
    QtRPCTimerBase(const std::function<void()>& func, int64_t millis);
    ~QtRPCTimerBase() override;

    // The longest single wait of the toolkit timer; tests lower it to see a
    // long delay served in steps.
    static void TEST_setLongestWait(int millis);
    // How many toolkit timers (with their functions) exist, for the tests
    // that see each one freed.
    static int TEST_livePendingRuns();

    struct Link;

private:
    std::shared_ptr<Link> m_link;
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
