#pragma once
// libmodbus as the independent server of the master tests and benchmark: a
// thread of its own answers on 127.0.0.1 (any number of clients) or on one
// end of a pty pair. The register map is touched only under its lock.
#include <atomic>
#include <cerrno>
#include <functional>
#include <modbus.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kordan::test {

class ModbusServerPeer {
public:
    // TCP on 127.0.0.1, a free port unless one is given.
    explicit ModbusServerPeer(int port = 0) : ctx_(modbus_new_tcp("127.0.0.1", port)) {
        map_ = modbus_mapping_new(2000, 2000, 2000, 2000);
        listen_ = modbus_tcp_listen(ctx_, 8);
        if (listen_ < 0) throw std::runtime_error("libmodbus cannot listen");
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serveTcp(); });
    }
    // RTU on a pty, answering unit `unit`.
    ModbusServerPeer(const std::string& device, int baud, char parity, int unit)
        : ctx_(modbus_new_rtu(device.c_str(), baud, parity, 8, 1)) {
        map_ = modbus_mapping_new(2000, 2000, 2000, 2000);
        modbus_set_slave(ctx_, unit);
        if (modbus_connect(ctx_) != 0) throw std::runtime_error("libmodbus cannot open " + device);
        thread_ = std::thread([this] { serveRtu(); });
    }
    ~ModbusServerPeer() {
        stop_ = true;
        thread_.join();
        for (int c : clients_)
            ::close(c);
        if (listen_ >= 0) ::close(listen_);
        modbus_set_socket(ctx_, -1);
        modbus_close(ctx_);
        modbus_free(ctx_);
        modbus_mapping_free(map_);
    }
    int port() const { return port_; }
    int requests() const { return requests_.load(); }
    // Runs fn on the map under the server's lock.
    template <class F> auto with(F fn) {
        std::lock_guard lock(m_);
        return fn(map_);
    }

private:
    void answer(int fd) {
        modbus_set_socket(ctx_, fd);
        uint8_t q[MODBUS_TCP_MAX_ADU_LENGTH];
        const int rc = modbus_receive(ctx_, q);
        if (rc > 0) {
            ++requests_;
            std::lock_guard lock(m_);
            modbus_reply(ctx_, q, rc, map_);
        } else if (rc < 0 && listen_ >= 0) {
            ::close(fd);
            std::erase(clients_, fd);
        } else if (rc < 0) {
            modbus_flush(ctx_);
        }
    }
    void serveTcp() {
        while (!stop_) {
            std::vector<pollfd> p{{listen_, POLLIN, 0}};
            for (int c : clients_)
                p.push_back({c, POLLIN, 0});
            if (::poll(p.data(), p.size(), 20) <= 0) continue;
            for (size_t k = 1; k < p.size(); ++k)
                if (p[k].revents) answer(p[k].fd);
            if (p[0].revents & POLLIN) {
                const int c = ::accept(listen_, nullptr, nullptr);
                if (c >= 0) clients_.push_back(c);
            }
        }
    }
    void serveRtu() {
        const int fd = modbus_get_socket(ctx_);
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) answer(fd);
        }
    }

    modbus_t* ctx_;
    modbus_mapping_t* map_ = nullptr;
    int listen_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
    std::mutex m_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A peer that answers each request with whatever `reply` makes of it (nothing:
// silence). For frames no proper server would send. It takes the bytes that
// arrive together as one request; `fd` is a pty end or, with listen(), the
// first client of a TCP port on 127.0.0.1.
class RawPeer {
public:
    using Reply = std::function<std::string(const std::string& request)>;
    // TCP: listens on a free port of 127.0.0.1.
    explicit RawPeer(Reply reply) : reply_(std::move(reply)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 4) != 0)
            throw std::runtime_error("raw peer cannot listen");
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // RTU: an open pty end.
    RawPeer(int fd, Reply reply) : reply_(std::move(reply)), fd_(fd) {
        thread_ = std::thread([this] { serve(); });
    }
    ~RawPeer() {
        stop_ = true;
        thread_.join();
        if (listen_ >= 0) {
            if (fd_ >= 0) ::close(fd_);
            ::close(listen_);
        }
    }
    int port() const { return port_; }
    int requests() const { return requests_.load(); }
    std::vector<std::string> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }

private:
    void serve() {
        std::string buf;
        while (!stop_) {
            pollfd p{fd_ >= 0 ? fd_ : listen_, POLLIN, 0};
            const int r = ::poll(&p, 1, buf.empty() ? 20 : 5);
            if (r > 0 && fd_ < 0) {
                fd_ = ::accept(listen_, nullptr, nullptr);
                continue;
            }
            if (r > 0) {
                char tmp[512];
                const ssize_t n = ::read(fd_, tmp, sizeof tmp);
                if (n > 0) buf.append(tmp, size_t(n));
                if (n == 0 && listen_ >= 0) {
                    ::close(fd_);
                    fd_ = -1;
                }
                continue;
            }
            if (r == 0 && !buf.empty()) {
                {
                    std::lock_guard lock(m_);
                    seen_.push_back(buf);
                }
                ++requests_;
                const std::string out = reply_(buf);
                buf.clear();
                if (!out.empty()) [[maybe_unused]]
                    const ssize_t w = ::write(fd_, out.data(), out.size());
            }
        }
    }

    Reply reply_;
    int listen_ = -1;
    int fd_ = -1;
    int port_ = 0;
    std::mutex m_;
    std::vector<std::string> seen_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace kordan::test
