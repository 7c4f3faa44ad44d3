// A real SUB socket for the publisher tests, a probe that waits until the
// subscription has reached a PUB socket, and endpoint helpers.
#ifndef YELT_TESTS_ZMQ_ZMQ_TEST_UTIL_H
#define YELT_TESTS_ZMQ_ZMQ_TEST_UTIL_H

#include <zmq/zmqpublishnotifier.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <zmq.h>

namespace zmq_test {

// A publisher of the topic "probe" only, to learn when a subscriber is
// connected and subscribed; on a shared endpoint it reuses the socket.
class Probe : public CZMQAbstractPublishNotifier
{
public:
    explicit Probe(const std::string& endpoint) { SetAddress(endpoint); }
    ~Probe() override { Shutdown(); }
    bool Send() { return PublishMessage("probe", "", 0); }
};

// One message as its frames.
using Frames = std::vector<std::string>;

class Subscriber
{
public:
    explicit Subscriber(const std::string& endpoint)
    {
        m_ctx = zmq_ctx_new();
        m_sub = zmq_socket(m_ctx, ZMQ_SUB);
        const int linger = 0;
        zmq_setsockopt(m_sub, ZMQ_LINGER, &linger, sizeof(linger));
        zmq_setsockopt(m_sub, ZMQ_SUBSCRIBE, "", 0);
        EXPECT_EQ(zmq_connect(m_sub, endpoint.c_str()), 0) << endpoint;
    }
    ~Subscriber()
    {
        zmq_close(m_sub);
        zmq_ctx_destroy(m_ctx);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Sends probes through a publisher on the same socket until one
    // arrives (at most a few seconds), so later messages are not dropped.
    void WaitUntilSubscribed(Probe& probe)
    {
        for (int i = 0; i < 500; ++i) {
            ASSERT_TRUE(probe.Send());
            if (ReceiveRaw(10)) return;
        }
        FAIL() << "subscription never arrived";
    }

    // The next message other than a probe, or nothing within timeoutMs.
    std::optional<Frames> Receive(int timeoutMs = 5000)
    {
        for (;;) {
            std::optional<Frames> m = ReceiveRaw(timeoutMs);
            if (!m || m->empty() || (*m)[0] != "probe") return m;
        }
    }

private:
    std::optional<Frames> ReceiveRaw(int timeoutMs)
    {
        zmq_pollitem_t item{m_sub, 0, ZMQ_POLLIN, 0};
        if (zmq_poll(&item, 1, timeoutMs) <= 0) return std::nullopt;
        Frames frames;
        int more = 1;
        while (more) {
            zmq_msg_t msg;
            zmq_msg_init(&msg);
            if (zmq_msg_recv(&msg, m_sub, 0) < 0) {
                zmq_msg_close(&msg);
                return std::nullopt;
            }
            frames.emplace_back(static_cast<const char*>(zmq_msg_data(&msg)), zmq_msg_size(&msg));
            more = zmq_msg_more(&msg);
            zmq_msg_close(&msg);
        }
        return frames;
    }

    void* m_ctx;
    void* m_sub;
};

// The sequence frame read as the little-endian number it carries.
inline uint32_t SequenceOf(const Frames& m)
{
    EXPECT_EQ(m.size(), 3u);
    if (m.size() != 3 || m[2].size() != 4) return UINT32_MAX;
    const auto* b = reinterpret_cast<const unsigned char*>(m[2].data());
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Whether a fresh socket can bind the endpoint now (the port is free).
inline bool CanBind(const std::string& endpoint)
{
    void* ctx = zmq_ctx_new();
    void* s = zmq_socket(ctx, ZMQ_PUB);
    const bool ok = zmq_bind(s, endpoint.c_str()) == 0;
    const int linger = 0;
    zmq_setsockopt(s, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_close(s);
    zmq_ctx_destroy(ctx);
    return ok;
}

// A closed socket lets go of its port on ZeroMQ's I/O thread, a moment
// after zmq_close returns (destroying the context waits for it): CanBind
// within a second or so.
inline bool CanBindSoon(const std::string& endpoint)
{
    for (int i = 0; i < 200; ++i) {
        if (CanBind(endpoint)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A loopback endpoint on a port that was free a moment ago.
inline std::string FreeTcpEndpoint()
{
    void* ctx = zmq_ctx_new();
    void* s = zmq_socket(ctx, ZMQ_PUB);
    EXPECT_EQ(zmq_bind(s, "tcp://127.0.0.1:*"), 0);
    char endpoint[256] = {};
    size_t len = sizeof(endpoint);
    zmq_getsockopt(s, ZMQ_LAST_ENDPOINT, endpoint, &len);
    const int linger = 0;
    zmq_setsockopt(s, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_close(s);
    zmq_ctx_destroy(ctx);
    return endpoint;
}

} // namespace zmq_test

#endif // YELT_TESTS_ZMQ_ZMQ_TEST_UTIL_H
