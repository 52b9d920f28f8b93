#pragma once
// A small IEC 60870-5-104 controlling station for the tests, written from the
// standard's frame layouts: APCI = 0x68, length, four control octets; I-format
// with N(S) and N(R) shifted left by one, S-format 01 00 + N(R), U-format one
// function octet and three zeros; ASDU = type, VSQ, COT, originator, common
// address (2), then objects of a 3-octet address and the element. It keeps
// its own sequence numbers and, when asked, acknowledges every w I-frames.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

namespace kordan::test {

inline QByteArray hexBytes(const char* s) {
    return QByteArray::fromHex(QByteArray(s).replace(' ', ""));
}
inline QString hexOf(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

// Serves Qt events until pred holds (at most ms); returns whether it held.
template <class P> bool waitUntil(P pred, int ms = 3000) {
    if (pred()) return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred() || clock.elapsed() > ms) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return pred();
}

struct PeerObject {
    uint32_t ioa = 0;
    QByteArray data; // element and time tag
};

struct PeerFrame {
    char format = 'U'; // 'I', 'S', 'U'
    int ns = 0, nr = 0;
    uint8_t function = 0; // U-format
    QByteArray raw;
    // ASDU of an I-frame
    uint8_t type = 0, cot = 0;
    int count = 0;
    uint16_t ca = 0;
    std::vector<PeerObject> objects;
    QByteArray asdu;
};

class Iec104Peer {
public:
    QTcpSocket socket;
    std::vector<PeerFrame> frames; // everything received, in order
    int vs = 0, vr = 0, acked = 0;
    int w = 8;
    bool autoAck = false;     // an S-frame after every w I-frames
    bool answerTestfr = true; // TESTFR act is confirmed
    std::function<void(const PeerFrame&)> onFrame;

    Iec104Peer() {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { read(); });
    }
    bool connectTo(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    void sendRaw(const QByteArray& b) {
        socket.write(b);
        socket.flush();
    }
    void sendU(uint8_t function) {
        const char b[6] = {0x68, 4, char(function), 0, 0, 0};
        sendRaw(QByteArray(b, 6));
    }
    void sendS() {
        const char b[6] = {0x68, 4, 1, 0, char((vr << 1) & 0xFF), char((vr >> 7) & 0xFF)};
        sendRaw(QByteArray(b, 6));
        acked = vr;
    }
    void sendI(const QByteArray& asdu, int ns, int nr) { sendRaw(iBytes(asdu, ns, nr)); }
    static QByteArray iBytes(const QByteArray& asdu, int ns, int nr) {
        QByteArray b;
        b.append(char(0x68));
        b.append(char(4 + asdu.size()));
        b.append(char((ns << 1) & 0xFF));
        b.append(char((ns >> 7) & 0xFF));
        b.append(char((nr << 1) & 0xFF));
        b.append(char((nr >> 7) & 0xFF));
        b.append(asdu);
        return b;
    }
    // The next I-frame in sequence, to be sent with others in one write.
    QByteArray nextI(const QByteArray& asdu) {
        const QByteArray b = iBytes(asdu, vs, vr);
        vs = (vs + 1) % 32768;
        acked = vr;
        return b;
    }
    void sendI(const QByteArray& asdu) { sendRaw(nextI(asdu)); }
    bool startDt() {
        sendU(0x07);
        return waitFor([](const PeerFrame& f) { return f.format == 'U' && f.function == 0x0B; });
    }

    // Waits for a frame (from index `from` on) that matches; returns its index or -1.
    template <class P> int find(P pred, size_t from = 0) const {
        for (size_t i = from; i < frames.size(); ++i)
            if (pred(frames[i])) return int(i);
        return -1;
    }
    template <class P> bool waitFor(P pred, int ms = 3000, size_t from = 0) {
        return waitUntil([&] { return find(pred, from) >= 0; }, ms);
    }
    std::vector<const PeerFrame*> iframes(uint8_t type = 0) const {
        std::vector<const PeerFrame*> r;
        for (const PeerFrame& f : frames)
            if (f.format == 'I' && (type == 0 || f.type == type)) r.push_back(&f);
        return r;
    }
    // All objects of the I-frames of this type and cause, in order.
    std::vector<PeerObject> objects(uint8_t type, uint8_t cot) const {
        std::vector<PeerObject> r;
        for (const PeerFrame& f : frames)
            if (f.format == 'I' && f.type == type && f.cot == cot)
                r.insert(r.end(), f.objects.begin(), f.objects.end());
        return r;
    }

private:
    QByteArray buf_;

    static int elementSize(uint8_t type) {
        switch (type) {
        case 1:
        case 3:
        case 45:
        case 46:
        case 100:
            return 1;
        case 30:
        case 31:
            return 8;
        case 13:
            return 5;
        case 36:
            return 12;
        default:
            return -1;
        }
    }

    void read() {
        buf_.append(socket.readAll());
        while (buf_.size() >= 2) {
            if (uint8_t(buf_[0]) != 0x68) {
                buf_.clear(); // not a frame stream: the test sees it as a missing frame
                return;
            }
            const int len = uint8_t(buf_[1]);
            if (buf_.size() < len + 2) return;
            PeerFrame f;
            f.raw = buf_.left(len + 2);
            buf_.remove(0, len + 2);
            const auto* c = reinterpret_cast<const uint8_t*>(f.raw.constData() + 2);
            if ((c[0] & 1) == 0) {
                f.format = 'I';
                f.ns = (c[0] | (c[1] << 8)) >> 1;
                f.nr = (c[2] | (c[3] << 8)) >> 1;
                f.asdu = f.raw.mid(6);
                parseAsdu(f);
                vr = (vr + 1) % 32768;
            } else if ((c[0] & 3) == 1) {
                f.format = 'S';
                f.nr = (c[2] | (c[3] << 8)) >> 1;
            } else {
                f.function = c[0];
                if (c[0] == 0x43 && answerTestfr) sendU(0x83);
            }
            frames.push_back(f);
            if (onFrame) onFrame(frames.back());
            if (autoAck && ((vr - acked + 32768) % 32768) >= w) sendS();
        }
    }
    static void parseAsdu(PeerFrame& f) {
        const QByteArray& a = f.asdu;
        if (a.size() < 6) return;
        f.type = uint8_t(a[0]);
        f.count = uint8_t(a[1]) & 0x7F;
        f.cot = uint8_t(a[2]);
        f.ca = uint16_t(uint8_t(a[4]) | (uint8_t(a[5]) << 8));
        const int size = elementSize(f.type);
        int at = 6;
        for (int i = 0; i < f.count && size > 0 && at + 3 + size <= a.size(); ++i) {
            PeerObject o;
            o.ioa = uint32_t(uint8_t(a[at]) | (uint8_t(a[at + 1]) << 8) | (uint8_t(a[at + 2]) << 16));
            o.data = a.mid(at + 3, size);
            f.objects.push_back(o);
            at += 3 + size;
        }
    }
};

} // namespace kordan::test
