// A plain HTTP/1.1 client for the server tests: one keep-alive connection to
// a loopback port, requests with Content-Length, replies read by their
// Content-Length, their chunks, or (neither given, "Connection: close") to
// the end of the connection. Written apart from the server code so it
// checks it.
#ifndef YELT_TESTS_RPC_HTTP_TEST_CLIENT_H
#define YELT_TESTS_RPC_HTTP_TEST_CLIENT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace yelt_test {

struct HttpReply {
    int status = 0; // 0 when the connection closed without a reply
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

inline std::string Base64(const std::string& in)
{
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

class HttpClient
{
public:
    HttpClient(const std::string& host, uint16_t port)
    {
        const bool v6 = host.find(':') != std::string::npos;
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) throw std::runtime_error("socket");
        struct timeval tv {10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        int rc;
        if (v6) {
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons(port);
            ::inet_pton(AF_INET6, host.c_str(), &sa.sin6_addr);
            rc = ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            ::inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
            rc = ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        }
        if (rc != 0) {
            ::close(m_fd);
            throw std::runtime_error("connect");
        }
    }
    ~HttpClient() { ::close(m_fd); }
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request; extraHeaders are whole lines ending in "\r\n".
    void Send(const std::string& method, const std::string& path, const std::string& body,
              const std::string& extraHeaders = "")
    {
        SendRaw(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n" + extraHeaders +
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // Sends the bytes as they are.
    void SendRaw(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send");
            done += static_cast<size_t>(n);
        }
    }

    // Reads one reply; status 0 when the peer closed first, or when what
    // came is no reply (bytes left over from the one before). With headOnly
    // (the reply to HEAD) it ends with the head, whatever its headers say.
    HttpReply Receive(bool headOnly = false)
    {
        HttpReply reply;
        size_t headerEnd;
        while ((headerEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill()) return reply;
        }
        if (m_buffer.compare(0, 5, "HTTP/") != 0) return reply;
        const std::string head = m_buffer.substr(0, headerEnd);
        m_buffer.erase(0, headerEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string statusLine = head.substr(0, lineEnd);
        reply.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        if (headOnly) return reply;
        if (reply.headers.count("transfer-encoding") && reply.headers["transfer-encoding"] == "chunked") {
            if (!ReadChunks(reply.body)) reply.status = 0; // cut short
            return reply;
        }
        if (!reply.headers.count("content-length") && reply.headers.count("connection") &&
            reply.headers["connection"] == "close") {
            while (Fill()) {
            }
            reply.body.swap(m_buffer);
            m_buffer.clear();
            return reply;
        }
        const size_t length = reply.headers.count("content-length") ? std::stoul(reply.headers["content-length"]) : 0;
        while (m_buffer.size() < length) {
            if (!Fill()) break;
        }
        reply.body = m_buffer.substr(0, length);
        m_buffer.erase(0, std::min(length, m_buffer.size()));
        return reply;
    }

    // Reads a reply's head and then only what fits in a small buffer, so the
    // rest of a long body stays unread; the head's status (0 when none came).
    int ReceiveHeadOnly()
    {
        while (m_buffer.find("\r\n\r\n") == std::string::npos) {
            if (!Fill()) return 0;
        }
        return std::stoi(m_buffer.substr(m_buffer.find(' ') + 1, 3));
    }

    HttpReply Request(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& extraHeaders = "")
    {
        Send(method, path, body, extraHeaders);
        return Receive();
    }

    // A small receive buffer, so a reply the test does not read backs up soon.
    void ShrinkReceiveBuffer()
    {
        const int size = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }

    static std::string BasicAuth(const std::string& credentials)
    {
        return "Authorization: Basic " + Base64(credentials) + "\r\n";
    }

private:
    // A chunked body, up to and with its trailer; false when the connection
    // ends first or a size line is not hex.
    bool ReadChunks(std::string& body)
    {
        while (true) {
            size_t lineEnd;
            while ((lineEnd = m_buffer.find("\r\n")) == std::string::npos) {
                if (!Fill()) return false;
            }
            const std::string line = m_buffer.substr(0, lineEnd);
            m_buffer.erase(0, lineEnd + 2);
            if (line.empty() || line.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            const size_t size = std::stoul(line, nullptr, 16);
            if (size == 0) break;
            while (m_buffer.size() < size + 2) {
                if (!Fill()) return false;
            }
            body.append(m_buffer, 0, size);
            if (m_buffer.compare(size, 2, "\r\n") != 0) return false;
            m_buffer.erase(0, size + 2);
        }
        // The trailer: lines up to a blank one.
        while (true) {
            size_t lineEnd;
            while ((lineEnd = m_buffer.find("\r\n")) == std::string::npos) {
                if (!Fill()) return false;
            }
            m_buffer.erase(0, lineEnd + 2);
            if (lineEnd == 0) return true;
        }
    }

    bool Fill()
    {
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        m_buffer.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd;
    std::string m_buffer;
};

// A port that was free on 127.0.0.1 a moment ago (the kernel's choice).
inline uint16_t PickFreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

} // namespace yelt_test

#endif
