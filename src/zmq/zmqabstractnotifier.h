// The publisher base of the ZeroMQ notifications: what every publisher is
// asked to publish, and the option key and endpoint that made it.
//
// Thread-safety: a publisher is initialised, notified and shut down by its
// owner (the notification interface), one call at a time.
#ifndef YELT_ZMQ_ZMQABSTRACTNOTIFIER_H
#define YELT_ZMQ_ZMQABSTRACTNOTIFIER_H

#include <primitives/transaction.h>

#include <cstdint>
#include <string>

class CBlockIndex;

/** The kind passed to NotifyYeltOperation. */
enum YeltOperationKind : int32_t {
    YELT_OP_NAMESPACE = 0, // namespace created
    YELT_OP_UPDATE = 1,    // key put
    YELT_OP_DELETE = 2,    // key deleted
};

class CZMQAbstractNotifier
{
public:
    CZMQAbstractNotifier() = default;
    /** Only a publisher holding no socket may be destroyed (it is shut down first). */
    virtual ~CZMQAbstractNotifier();
    CZMQAbstractNotifier(const CZMQAbstractNotifier&) = delete;
    CZMQAbstractNotifier& operator=(const CZMQAbstractNotifier&) = delete;

    /** Takes a socket on pcontext; true when the publisher holds one afterwards. Called once. */
    [[nodiscard]] virtual bool Initialize(void* pcontext) = 0;
    /** Releases the publisher's socket, if any; afterwards it holds none. */
    virtual void Shutdown() = 0;

    // Each returns false only when its publication failed (the owner then
    // drops the publisher); the base publishes nothing and returns true.
    [[nodiscard]] virtual bool NotifyBlock(const CBlockIndex* pindex);
    [[nodiscard]] virtual bool NotifyTransaction(const CTransaction& tx);
    /** key is empty for a namespace, value empty for a namespace or a deletion. */
    [[nodiscard]] virtual bool NotifyYeltOperation(const CTransactionHandle& tx, const CBlockIndex* pindex, int kind,
                                                   const std::string& nameSpace, const std::string& key,
                                                   const std::string& value);

    const std::string& GetType() const { return type; }
    void SetType(const std::string& t) { type = t; }
    const std::string& GetAddress() const { return address; }
    void SetAddress(const std::string& a) { address = a; }

protected:
    void* psocket = nullptr; // the PUB socket; null when none is held
    std::string type;        // the option key: "pubhashblock", ...
    std::string address;     // the endpoint text as given, compared byte for byte
};

#endif // YELT_ZMQ_ZMQABSTRACTNOTIFIER_H
