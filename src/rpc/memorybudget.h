// The memory the RPC server lets requests hold at once, every caller
// together: the bodies of callers with credentials as they arrive, and the
// values parsed from them while their requests run. A request takes its
// share before that memory is used and gives it back once it is done, so
// however many callers send large requests at once, and whatever
// -rpcthreads is, what they make the server hold stays within one total.
// Callers without credentials take no share: the gate bounds their bodies
// on its own (HTTP_MAX_UNAUTHENTICATED_BODY_BYTES).
//
// Thread-safe: the loop thread takes shares, workers shrink them, and the
// last owner of a share (either) gives it back.
#ifndef YELT_RPC_MEMORYBUDGET_H
#define YELT_RPC_MEMORYBUDGET_H

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include <rpc/protocol.h>

// What all requests together may hold. It covers the largest request the
// server reads (RequestMemoryBound of HTTP_MAX_BODY_SIZE) beside small calls,
// and no more than one parse of a million values at a time.
static constexpr size_t RPC_REQUEST_MEMORY_BYTES = size_t{352} << 20;

// What reading a body of bodyBytes that holds `values` JSON values (as
// CountJSONValueStarts counts them) costs at its peak: the body as it arrives
// and is copied out, the parser's copies of its strings, and the parsed
// values with their arrays' growth. Measured on the JSON library the node
// uses, as bytes allocated: a body of long strings peaks at four times its
// length while it is parsed (the body, the parser's token, the value made of
// it and its copy into the array), and its values hold about its length
// again beside the body. A parsed value takes 88 bytes, and an array that
// grows holds its old elements and room for twice as many for a moment: an
// array of 2^k + 1 small values peaks at 262 bytes a value.
constexpr size_t RequestMemoryCost(size_t bodyBytes, size_t values)
{
    // Far beyond any request, and the products cannot wrap below it.
    constexpr size_t MOST = size_t{1} << 40;
    const size_t body = bodyBytes < MOST ? bodyBytes : MOST;
    const size_t count = values < MOST ? values : MOST;
    const size_t inStrings = 5 * body;
    const size_t besideValues = 2 * body + 272 * count;
    return inStrings > besideValues ? inStrings : besideValues;
}

// The most a body of bodyBytes may cost before its values are counted: it
// holds at most one value a byte (and one for the whole), and the server
// parses no body of more than MAX_JSON_RPC_BODY_VALUES.
constexpr size_t RequestMemoryBound(size_t bodyBytes)
{
    return RequestMemoryCost(bodyBytes,
                             bodyBytes >= MAX_JSON_RPC_BODY_VALUES ? MAX_JSON_RPC_BODY_VALUES : bodyBytes + 1);
}

class RequestMemoryBudget;

// One request's part of the budget. It gives back what it holds when it is
// destroyed, so it is held by whoever still needs the memory: the gate while
// the body arrives, the request from then on until its worker has parsed
// and run it (a reply that then waits for its client holds none).
class RequestMemoryShare
{
public:
    RequestMemoryShare(const RequestMemoryShare&) = delete;
    RequestMemoryShare& operator=(const RequestMemoryShare&) = delete;
    ~RequestMemoryShare();

    [[nodiscard]] size_t Bytes() const;
    // Gives back what it holds above bytes (nothing when it holds no more).
    void ShrinkTo(size_t bytes);
    // Takes more of the budget until it holds bytes; false, holding what it
    // held, when that much more is not free now. Never waits.
    [[nodiscard]] bool TryGrowTo(size_t bytes);

private:
    friend class RequestMemoryBudget;
    RequestMemoryShare(RequestMemoryBudget& budget, size_t bytes) : m_budget(budget), m_bytes(bytes) {}

    RequestMemoryBudget& m_budget;
    size_t m_bytes; // guarded by m_budget's mutex
};

class RequestMemoryBudget
{
public:
    explicit RequestMemoryBudget(size_t total) : m_total(total) {}
    RequestMemoryBudget(const RequestMemoryBudget&) = delete;
    RequestMemoryBudget& operator=(const RequestMemoryBudget&) = delete;

    // A share of bytes, or null when that much is not free now. Never waits:
    // whoever waits for memory must hold none meanwhile, or waiting requests
    // could hold it all between them.
    [[nodiscard]] std::shared_ptr<RequestMemoryShare> TryTake(size_t bytes);

    [[nodiscard]] size_t Total() const;
    [[nodiscard]] size_t Held() const;
    // For tests: a smaller total, so a few requests fill it.
    void TEST_SetTotal(size_t total);

    // Called after memory is given back, on the thread that gave it and with
    // no lock of the budget held. Set before shares are taken.
    void SetReleaseHook(std::function<void()> hook);

private:
    friend class RequestMemoryShare;
    void GiveBack(size_t bytes);

    mutable std::mutex m_mutex;
    size_t m_total;       // guarded by m_mutex
    size_t m_held = 0;    // guarded by m_mutex
    std::function<void()> m_releaseHook; // guarded by m_mutex
};

// The budget of the node's RPC server.
RequestMemoryBudget& RPCRequestMemory();

#endif
