#pragma once
// A meter speaking IEC 62056-21 mode C on one end of a pty pair, written from
// the standard's frame layouts: sign-on "/?" address "!" CR LF gets the
// identification, the option select ACK "0" "5" "1" CR LF gets the P0 block,
// and a read command SOH "R1" STX name "()" ETX BCC gets STX, one line
// name(value) CR LF per value, ETX and the BCC (exclusive-or of the bytes
// after STX through ETX). Faults on request: silence, a wrong BCC, garbage,
// an answer later than a reader waits.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kordan::test {

class MeterSimulator {
public:
    enum class Mode { Good, Silent, WrongBcc, Garbage, Late };

    MeterSimulator(int fd, std::string address) : fd_(fd), address_(std::move(address)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~MeterSimulator() {
        stop_ = true;
        thread_.join();
    }
    // The values a parameter answers with, one line each.
    void set(const std::string& name, std::vector<std::string> values) {
        std::lock_guard lock(m_);
        values_[name] = std::move(values);
    }
    void setMode(Mode m) { mode_ = m; }
    // With `sum`, read commands are checked with the arithmetic sum.
    void expectSum(bool sum) { sum_ = sum; }
    // Every byte that reached the meter, and the parameters read, in order.
    std::string received() {
        std::lock_guard lock(m_);
        return received_;
    }
    std::vector<std::string> reads() {
        std::lock_guard lock(m_);
        return reads_;
    }
    int refusedCommands() const { return refused_.load(); }

    static unsigned char xorOf(const std::string& s) {
        unsigned char b = 0;
        for (unsigned char c : s)
            b ^= c;
        return b;
    }
    static unsigned char sumOf(const std::string& s) {
        unsigned char b = 0;
        for (unsigned char c : s)
            b = static_cast<unsigned char>(b + c);
        return b;
    }

private:
    void send(const std::string& s) {
        if (mode_ == Mode::Late) std::this_thread::sleep_for(std::chrono::milliseconds(700));
        [[maybe_unused]] const ssize_t n = ::write(fd_, s.data(), s.size());
    }
    // A data block: STX, body, ETX, BCC over body and ETX.
    std::string block(const std::string& body, bool goodBcc) {
        std::string checked = body + '\x03';
        unsigned char bcc = xorOf(checked);
        if (!goodBcc) bcc = static_cast<unsigned char>(bcc ^ 0x5A);
        return '\x02' + checked + static_cast<char>(bcc);
    }
    void handle(const std::string& msg) {
        if (mode_ == Mode::Silent) return;
        if (mode_ == Mode::Garbage) {
            send("\x7f#garbage\xff\r\n");
            return;
        }
        if (msg[0] == '/') {
            if (msg == "/?" + address_ + "!\r\n") send("/KRD5CE6850\r\n");
        } else if (msg[0] == '\x06') {
            if (msg == "\x06"
                       "051\r\n")
                send("\x01P0" + block("(" + address_ + ")", true).substr(0));
        } else if (msg[0] == '\x01') {
            // SOH R1 STX name () ETX BCC
            const std::string checked = msg.substr(1, msg.size() - 2);
            const unsigned char bcc = static_cast<unsigned char>(msg.back());
            const bool ok = bcc == (sum_ ? sumOf(checked) : xorOf(checked));
            const size_t stx = msg.find('\x02'), open = msg.find("()");
            if (!ok || msg.compare(1, 2, "R1") != 0 || stx == std::string::npos ||
                open == std::string::npos) {
                ++refused_;
                send("\x15");
                return;
            }
            const std::string name = msg.substr(stx + 1, open - stx - 1);
            std::string body;
            {
                std::lock_guard lock(m_);
                reads_.push_back(name);
                auto it = values_.find(name);
                if (it == values_.end()) {
                    body = "(ERROR)\r\n";
                } else {
                    for (const std::string& v : it->second)
                        body += name + "(" + v + ")\r\n";
                }
            }
            send(block(body, mode_ != Mode::WrongBcc));
        }
    }
    // Length of the first whole message in buf_, 0 while it is incomplete.
    size_t whole() {
        if (buf_.empty()) return 0;
        if (buf_[0] == '/' || buf_[0] == '\x06') {
            const size_t e = buf_.find("\r\n");
            return e == std::string::npos ? 0 : e + 2;
        }
        if (buf_[0] == '\x01') {
            const size_t e = buf_.find('\x03');
            return e == std::string::npos || e + 1 >= buf_.size() ? 0 : e + 2;
        }
        return 1; // a stray byte
    }
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char tmp[512];
            const ssize_t n = ::read(fd_, tmp, sizeof tmp);
            if (n <= 0) continue;
            {
                std::lock_guard lock(m_);
                received_.append(tmp, size_t(n));
            }
            buf_.append(tmp, size_t(n));
            for (size_t len; (len = whole()) > 0;) {
                const std::string msg = buf_.substr(0, len);
                buf_.erase(0, len);
                if (len > 1 || msg[0] == '/' || msg[0] == '\x06' || msg[0] == '\x01') handle(msg);
            }
        }
    }

    int fd_;
    std::string address_;
    std::string buf_;
    std::map<std::string, std::vector<std::string>> values_;
    std::string received_;
    std::vector<std::string> reads_;
    std::atomic<Mode> mode_{Mode::Good};
    std::atomic<bool> sum_{false};
    std::atomic<int> refused_{0};
    std::mutex m_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kordan::test
