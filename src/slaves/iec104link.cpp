/*
 * Runs the controlled station's side of one IEC 104 link. A deque holds queued ASDUs, and its
 * first sentCount_ entries are sent but unacknowledged. received feeds the framer and handle; the
 * peer's N(R) pops acknowledged entries, and sendPending sends the rest while started_ is set.
 * Tick enforces t1, t2 and t3. Once fail sets close_, received, Tick, sendPending and QueueASDU
 * stop acting until Connect is called.
 */
#include "slaves/iec104link.h"

namespace kordan {

using namespace iec104;

// reset leaves the sequence counters alone, so Connect zeroes them here and clears the close
// state.
void Iec104Link::Connect(qint64 now) {
    reset();
    vs_ = vr_ = ackedVr_ = peerNr_ = 0;
    close_ = false;
    closeReason_.clear();
    lastReceived_ = now;
    log(5, QStringLiteral("(iec5) DoOnConnect (сбросить все счетчики,STARTDT)"));
}

void Iec104Link::reset() {
    started_ = false;
    buffer_.clear();
    sentCount_ = 0;
    framer_.clear();
    firstUnacked_ = -1;
    testSent_ = -1;
}

// Only the first failure is logged and kept as closeReason.
void Iec104Link::fail(const QString& line) {
    if (close_) return;
    log(0, line);
    close_ = true;
    closeReason_ = line;
    started_ = false;
}

void Iec104Link::received(const char* data, qsizetype size, qint64 now) {
    if (close_) return;
    lastReceived_ = now;
    framer_.append(data, size);
    // Taken before the frames are handled, so onRoom fires only if acknowledgements in this batch
    // freed window space.
    const int roomBefore = room();
    QByteArray frame;
    QString why;
    for (;;) {
        const ApduFramer::Result r = framer_.next(&frame, &why);
        if (r == ApduFramer::Result::NeedMore) break;
        if (r == ApduFramer::Result::Bad) {
            fail(why + QStringLiteral(" Разрываем соединение!"));
            return;
        }
        handle(frame, now);
        if (close_) return;
    }
    // What the acknowledgements let go, and the acknowledgement itself: an
    // I-frame carries N(R), so an S-frame is sent only when nothing else is.
    sendPending(now);
    // With w=8, vr_=8 and ackedVr_=0 the distance is 8, so an S-frame is sent now.
    if (vr_ != ackedVr_ && seqForward(vr_, ackedVr_) >= p_.w) {
        log(5, QStringLiteral("(iec5) Подтверждение приема т.к.(GetW>=wMax)"));
        sendS();
    }
    if (room() > roomBefore && onRoom) onRoom();
}

bool Iec104Link::acknowledge(int nr, qint64) {
    // The count of newly acknowledged frames, across the wrap: peerNr_=32766 and nr=2 gives 4.
    const int acked = seqForward(nr, peerNr_);
    // An N(R) may not acknowledge more frames than are outstanding.
    if (acked > sentCount_) {
        fail(QStringLiteral("Error N(R)=%1 вне окна неподтвержденных APDU (N(R) ожидалось %2..%3). "
                            "Разрываем соединение!")
                 .arg(nr)
                 .arg(peerNr_)
                 .arg(vs_));
        return false;
    }
    // The oldest frames sit at the front of the deque, so they are the ones confirmed.
    for (int i = 0; i < acked; ++i)
        buffer_.pop_front();
    sentCount_ -= acked;
    peerNr_ = nr;
    return true;
}

void Iec104Link::handle(const QByteArray& frame, qint64 now) {
    const Apdu a = decode(frame);
    switch (a.format) {
    case Format::S:
        acknowledge(a.nr, now);
        return;
    case Format::U: {
        // A U-frame must be exactly 6 bytes, with control bytes 2 to 4 equal to 0.
        if (frame.size() != 6 || a.control[1] != 0 || a.control[2] != 0 || a.control[3] != 0) {
            log(0, QStringLiteral("Формат U ошибка в длине или байты 3,4,5<>0"));
            return;
        }
        log(5, QStringLiteral("<(iec5) U: ") + hexText(frame));
        switch (a.control[0]) {
        case TestFrAct:
            sendU(TestFrCon);
            break;
        case TestFrCon:
            testSent_ = -1;
            break;
        case StartDtAct:
            // Data transfer counts as started only once the confirmation was written.
            if (sendU(StartDtCon)) started_ = true;
            break;
        case StartDtCon:
            started_ = true;
            break;
        case StopDtAct:
            started_ = false;
            sendU(StopDtCon);
            break;
        case StopDtCon:
            break;
        default:
            log(0, QStringLiteral("Одновременно несколько функций? actcon=%1")
                       .arg(QString::number(a.control[0] & 0xFC, 16).toUpper()));
            break;
        }
        return;
    }
    case Format::I:
        break;
    }
    // Before STARTDT, I-frames are dropped without advancing vr_ or acknowledging them.
    if (!started_) {
        log(0, QStringLiteral("!!! Данные не принимаем т.к. не было STARTDT!"));
        return;
    }
    // N(R) is applied before N(S) is checked, so a bad N(R) closes the link first.
    if (!acknowledge(a.nr, now)) return;
    if (a.ns != vr_) {
        // A repeated or skipped frame: what it carries cannot be trusted to
        // be new (a repeated command would run twice), so it goes nowhere.
        fail(QStringLiteral(
                 "Error Нарушена последовательность APDU_I. vr=%1 < vsSecond=%2 Разрываем соединение!")
                 .arg(2 * vr_)
                 .arg(2 * a.ns));
        return;
    }
    vr_ = seqNext(vr_);
    // t2 runs from the oldest received I-frame that is still unacknowledged.
    if (firstUnacked_ < 0) firstUnacked_ = now;
    if (onAsdu) onAsdu(QByteArray(a.asdu, a.asduSize));
}

void Iec104Link::sendS() {
    const QByteArray f = sFrame(vr_);
    log(5, QStringLiteral("Send_S: ") + hexText(f));
    // ackedVr_ and the t2 start move only if the write succeeded.
    if (write && write(f)) {
        ackedVr_ = vr_;
        firstUnacked_ = -1;
    }
}

bool Iec104Link::sendU(uint8_t function) {
    const QByteArray f = uFrame(function);
    log(5, QStringLiteral("Send_U: ") + hexText(f));
    return write && write(f);
}

void Iec104Link::Tick(qint64 now) {
    if (close_) return;
    // t1 is measured from the send time of the oldest unacknowledged I-frame.
    if (sentCount_ > 0 && now - buffer_.front().sentAt >= p_.t1) {
        fail(QStringLiteral("(iec5) t1(вышел таймаут! Нет подтверждения I-кадра) Разрываем соединение!"));
        return;
    }
    if (testSent_ >= 0 && now - testSent_ >= p_.t1) {
        fail(QStringLiteral("(iec5) t1(вышел таймаут! Нет ответа на TESTFR) Разрываем соединение!"));
        return;
    }
    if (vr_ != ackedVr_ && firstUnacked_ >= 0 && now - firstUnacked_ >= p_.t2) {
        log(5, QStringLiteral("(iec5) Подтверждение приема т.к.(вышел таймаут t2!"));
        sendS();
    }
    if (now - lastReceived_ >= p_.t3 && testSent_ < 0) {
        log(5, QStringLiteral("(iec5) t3_(вышел таймаут! Послать проверку связи.)"));
        if (sendU(TestFrAct)) testSent_ = now;
        // lastReceived_ is reset even when TESTFR could not be written, so the next try comes
        // after another t3.
        lastReceived_ = now;
    }
    sendPending(now);
}

bool Iec104Link::QueueASDU(const QByteArray& asdu) {
    // k counts queued entries, whether sent or not yet sent.
    if (close_ || int(buffer_.size()) >= p_.k) return false;
    buffer_.push_back({asdu, 0});
    return true;
}

void Iec104Link::sendPending(qint64 now) {
    if (close_ || !started_) return;
    while (sentCount_ < int(buffer_.size())) {
        Entry& e = buffer_[size_t(sentCount_)];
        // Each I-frame carries the current vr_, so it also acknowledges what was received; that is
        // why ackedVr_ and t2 are updated.
        const QByteArray f = iFrame(vs_, vr_, e.asdu);
        // After a failed write the entry stays unsent and is tried again on the next call.
        if (!write || !write(f)) {
            log(0, QStringLiteral("Error Send I: ") + hexText(f));
            return;
        }
        e.sentAt = now;
        ++sentCount_;
        vs_ = seqNext(vs_);
        ackedVr_ = vr_;
        firstUnacked_ = -1;
    }
}

} // namespace kordan
