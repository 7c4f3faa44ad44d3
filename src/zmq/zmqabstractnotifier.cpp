/*
 * Supplies default handlers that publish nothing and report success, so a publisher overrides just
 * the events it announces, and a destructor that insists the socket was released.
 */
#include <zmq/zmqabstractnotifier.h>

#include <compat/assertions.h>

CZMQAbstractNotifier::~CZMQAbstractNotifier()
{
    assert(!psocket);
}

bool CZMQAbstractNotifier::NotifyBlock(const CBlockIndex*)
{
    return true;
}

bool CZMQAbstractNotifier::NotifyTransaction(const CTransaction&)
{
    return true;
}

bool CZMQAbstractNotifier::NotifyYeltOperation(const CTransactionHandle&, const CBlockIndex*, int, const std::string&,
                                               const std::string&, const std::string&)
{
    return true;
}
