#pragma once
// A GSM modem on one end of a pty pair, for the tests of the modem dialogue
// and the gateway link. In command mode it takes lines ending in CR and
// answers each as told (OK, ERROR, garbage or silence); ATD answers with the
// next dial outcome; "+++" in a call returns to command mode, ATH ends the
// call. In a call it is either a transparent data channel or the gateway
// "Меркурий 228": frames arrive inside numbered packets (3 bytes CRC-24 of
// the next five, number, length, channel, payload, check byte; numbers low
// byte first), channel 0 is the gateway's configuration, other channels go
// to the device line (a second pty pair) and the device's answer returns in
// a packet of the same number, or spoilt as the test asks.
//
// Written from the packet layout, sharing no code with the program.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kordan::test {

// OpenPGP CRC-24, bit by bit.
inline uint32_t simCrc24(const uint8_t* p, size_t n) {
    uint32_t crc = 0xB704CE;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

inline std::string simPacket(uint16_t number, uint8_t channel, const std::string& payload) {
    std::string h(8, '\0');
    h[3] = char(number & 0xFF);
    h[4] = char(number >> 8);
    h[5] = char(payload.size() & 0xFF);
    h[6] = char(payload.size() >> 8);
    h[7] = char(channel);
    const uint32_t crc = simCrc24(reinterpret_cast<const uint8_t*>(h.data()) + 3, 5);
    h[0] = char(crc & 0xFF);
    h[1] = char((crc >> 8) & 0xFF);
    h[2] = char((crc >> 16) & 0xFF);
    uint8_t sum = 0;
    for (char c : payload)
        sum = uint8_t(sum + uint8_t(c));
    return h + payload + char(uint8_t(sum - 1));
}

inline int simOpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("modem simulator cannot open " + path);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

class ModemSimulator {
public:
    enum class Answer { Ok, Error, Garbage, Silence };
    enum class Dial { Connect9600, Busy, NoCarrier, Connect14400, Nothing };
    enum class Fault { None, BadCrc, PreviousNumber, TwoAtOnce, Garbage, Silence };

    // `gateway`: packets in a call, else a transparent channel. `device`:
    // the pty end towards the device ("" = none: data gets no answer).
    ModemSimulator(const std::string& modem, bool gateway, const std::string& device = {})
        : gateway_(gateway), fd_(simOpenRaw(modem)), dev_(device.empty() ? -1 : simOpenRaw(device)) {
        thread_ = std::thread([this] { run(); });
    }
    ~ModemSimulator() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        if (dev_ >= 0) ::close(dev_);
    }

    // How a command beginning with `prefix` is answered (others: OK).
    void answer(const std::string& prefix, Answer a) {
        std::lock_guard l(m_);
        answers_[prefix] = a;
    }
    // Outcomes of the next dials in order; the last one stays.
    void dialOutcomes(std::vector<Dial> d) {
        std::lock_guard l(m_);
        dials_.assign(d.begin(), d.end());
    }
    // The next `count` data packets are answered spoilt.
    void fault(Fault f, int count = 1) {
        std::lock_guard l(m_);
        for (int i = 0; i < count; ++i)
            faults_.push_back(f);
    }
    // Everything received in command mode, one entry per line (CR removed),
    // and "+++" for each escape.
    std::vector<std::string> commands() {
        std::lock_guard l(m_);
        return commands_;
    }
    int count(const std::string& prefix) {
        std::lock_guard l(m_);
        int n = 0;
        for (const std::string& c : commands_)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> configPayloads() {
        std::lock_guard l(m_);
        return configs_;
    }
    // The numbers dialled for the calls that carried frames of Modbus function `fn`.
    std::vector<std::string> callsWithFunction(uint8_t fn) {
        std::lock_guard l(m_);
        std::vector<std::string> out;
        for (const auto& [number, f] : functions_)
            if (f == fn) out.push_back(number);
        return out;
    }
    // Data packets received on the device channels, and with a bad header.
    int dataPackets() const { return dataPackets_.load(); }
    int badPackets() const { return badPackets_.load(); }
    bool inCall() const { return inCall_.load(); }

private:
    void say(const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            const ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
            if (n > 0)
                done += size_t(n);
            else if (errno == EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                return;
        }
    }
    void run() {
        std::string buf;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char tmp[512];
            const ssize_t n = ::read(fd_, tmp, sizeof tmp);
            if (n <= 0) continue;
            buf.append(tmp, size_t(n));
            if (data_)
                dataMode(buf);
            else
                commandMode(buf);
        }
    }
    void commandMode(std::string& buf) {
        for (;;) {
            if (buf.rfind("+++", 0) == 0) {
                buf.erase(0, 3);
                std::lock_guard l(m_);
                commands_.push_back("+++");
                continue;
            }
            const size_t cr = buf.find('\r');
            if (cr == std::string::npos) return;
            std::string line = buf.substr(0, cr);
            buf.erase(0, cr + 1);
            // Bytes sent while no call was up (a configuration packet after
            // failed dials) are no part of the next command.
            const size_t at = line.find("AT");
            if (at != std::string::npos) line.erase(0, at);
            command(line);
        }
    }
    void command(const std::string& line) {
        Answer a = Answer::Ok;
        std::optional<Dial> dial;
        {
            std::lock_guard l(m_);
            commands_.push_back(line);
            for (const auto& [prefix, ans] : answers_)
                if (line.rfind(prefix, 0) == 0) a = ans;
            if (line.rfind("ATD", 0) == 0) {
                dial = dials_.empty() ? Dial::Connect9600 : dials_.front();
                if (dials_.size() > 1) dials_.pop_front();
            }
        }
        if (line.rfind("ATH", 0) == 0) inCall_ = false;
        if (dial) {
            std::lock_guard l(m_);
            number_ = line.substr(3);
        }
        if (dial) {
            switch (*dial) {
            case Dial::Connect9600:
                say("\r\nCONNECT 9600\r\n");
                data_ = inCall_ = true;
                break;
            case Dial::Connect14400:
                say("\r\nCONNECT 14400\r\n");
                data_ = inCall_ = true;
                break;
            case Dial::Busy:
                say("\r\nBUSY\r\n");
                break;
            case Dial::NoCarrier:
                say("\r\nNO CARRIER\r\n");
                break;
            case Dial::Nothing:
                break;
            }
            return;
        }
        switch (a) {
        case Answer::Ok:
            say(line + "\r\r\nOK\r\n");
            break;
        case Answer::Error:
            say(line + "\r\r\nERROR\r\n");
            break;
        case Answer::Garbage:
            say(std::string("\x01\xFE\x7F#%", 5));
            break;
        case Answer::Silence:
            break;
        }
    }
    void dataMode(std::string& buf) {
        if (buf == "+++") {
            buf.clear();
            data_ = false;
            {
                std::lock_guard l(m_);
                commands_.push_back("+++");
            }
            say("\r\nOK\r\n");
            return;
        }
        if (!gateway_) {
            const std::string reply = device(buf);
            buf.clear();
            if (!reply.empty()) say(reply);
            return;
        }
        while (buf.size() >= 8) {
            const auto* b = reinterpret_cast<const uint8_t*>(buf.data());
            const uint32_t crc = b[0] | (b[1] << 8) | (uint32_t(b[2]) << 16);
            if (crc != simCrc24(b + 3, 5)) {
                ++badPackets_;
                buf.clear();
                return;
            }
            const uint16_t number = uint16_t(b[3] | (b[4] << 8));
            const size_t len = size_t(b[5] | (b[6] << 8));
            const uint8_t channel = b[7];
            if (buf.size() < len + 9) return; // the rest is on its way
            const std::string payload = buf.substr(8, len);
            buf.erase(0, len + 9);
            if (channel == 0) {
                {
                    std::lock_guard l(m_);
                    configs_.push_back(payload);
                }
                say(simPacket(number, 0, payload));
                continue;
            }
            ++dataPackets_;
            if (payload.size() > 1) {
                std::lock_guard l(m_);
                functions_.push_back({number_, uint8_t(payload[1])});
            }
            const std::string reply = device(payload);
            Fault f = Fault::None;
            {
                std::lock_guard l(m_);
                if (!faults_.empty()) {
                    f = faults_.front();
                    faults_.pop_front();
                }
            }
            std::string packet = simPacket(number, channel, reply);
            switch (f) {
            case Fault::None:
                break;
            case Fault::BadCrc:
                packet[0] = char(packet[0] ^ 0x5A);
                break;
            case Fault::PreviousNumber:
                packet = simPacket(uint16_t(number - 1), channel, reply);
                break;
            case Fault::TwoAtOnce:
                packet =
                    (lastPacket_.empty() ? simPacket(uint16_t(number - 1), channel, reply) : lastPacket_) +
                    packet;
                break;
            case Fault::Garbage:
                packet = std::string("\x13\x37garbage-garbage", 17);
                break;
            case Fault::Silence:
                packet.clear();
                break;
            }
            if (f == Fault::None) lastPacket_ = packet;
            if (!reply.empty() && !packet.empty()) say(packet);
        }
    }
    // A frame to the device and what it answers (until 30 ms of silence).
    std::string device(const std::string& frame) {
        if (dev_ < 0) return {};
        char tmp[512];
        while (::read(dev_, tmp, sizeof tmp) > 0) {
        }
        ::write(dev_, frame.data(), frame.size());
        std::string got;
        int wait = 500;
        for (;;) {
            pollfd p{dev_, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0) break;
            const ssize_t n = ::read(dev_, tmp, sizeof tmp);
            if (n <= 0) break;
            got.append(tmp, size_t(n));
            wait = 30;
        }
        return got;
    }

    bool gateway_;
    int fd_;
    int dev_;
    std::mutex m_;
    std::map<std::string, Answer> answers_;
    std::deque<Dial> dials_;
    std::deque<Fault> faults_;
    std::vector<std::string> commands_;
    std::vector<std::string> configs_;
    std::string lastPacket_;
    std::string number_; // dialled for the current call
    std::vector<std::pair<std::string, uint8_t>> functions_;
    std::atomic<bool> data_{false};
    std::atomic<bool> inCall_{false};
    std::atomic<int> dataPackets_{0};
    std::atomic<int> badPackets_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kordan::test
