// A plain driver for the fuzz targets, for compilers without libFuzzer: runs
// the target on every file named (or every file of a folder named), or, with
// no file, on the built-in seeds and a fixed series of random texts built
// from the formula language's pieces. A fault aborts, as under libFuzzer.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Hands the bytes' pointer and size to the linked fuzz target. Any fault aborts inside the target.
void runOne(const QByteArray& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// A folder contributes its regular files in name order, without descending into subfolders. One
// unreadable file ends the whole run with -1, which main turns into exit status 1. Otherwise the
// function returns the number of inputs run.
int runFiles(const QStringList& paths) {
    int n = 0;
    for (const QString& p : paths) {
        QStringList files;
        if (QFileInfo(p).isDir()) {
            for (const QString& f : QDir(p).entryList(QDir::Files, QDir::Name))
                files << QDir(p).filePath(f);
        } else {
            files << p;
        }
        for (const QString& f : files) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f));
                return -1;
            }
            runOne(file.readAll());
            ++n;
        }
    }
    return n;
}

int runGenerated(int count) {
    // The seeds run first, once each, before any random text.
    static const char* const seeds[] = {
        "",
        "1+2*3",
        "(x+1)/0",
        "sin(pi/2)^2",
        "K1*A-B",
        "Self+1",
        "not 5 and 3 or 8",
        "1 shl 70",
        "((((((((((1))))))))))",
        "fac(200)",
        "ln(0)",
        "sqrt(-1)",
        "\"abc\"",
        "1e400",
        "round(2.5)",
    };
    // "(" and ")" are listed twice each, which doubles their odds against the other pieces.
    static const char* const pieces[] = {
        "0",  "1",   "2",   "7",   ".",   "5",    "e",   "E",      "-",     "+",     "*",
        "/",  "^",   "<",   ">",   "=",   "<>",   "<=",  "(",      "(",     ")",     ")",
        " ",  ",",   "x",   "y",   "z",   "pi",   "rnd", "sec",    "mod",   "div",   "and",
        "or", "eor", "shl", "shr", "not", "sin",  "ln",  "fac",    "round", "K1",    "Kor",
        "A",  "B",   "C",   "T",   "S",   "Self", "\"",  "Всегда", "q",     "1e308",
    };
    int n = 0;
    for (const char* s : seeds) {
        runOne(QByteArray(s));
        ++n;
    }
    // With a fixed seed every run of the driver produces the same series of texts, so any fault it
    // finds can be reproduced.
    std::mt19937 gen(20261213);
    for (int i = 0; i < count; ++i) {
        std::string text;
        // gen() % 24 lies from 0 to 23, so each text has 1 to 24 pieces.
        const int len = 1 + int(gen() % 24);
        for (int j = 0; j < len; ++j)
            text += pieces[gen() % std::size(pieces)];
        runOne(QByteArray::fromStdString(text));
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QStringList files;
    // The default number of generated texts. It is ignored once files are named.
    int count = 3000;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--runs="))) {
            bool ok = false;
            // Seven is the length of "--runs=", so "--runs=500" gives a count of 500.
            count = a.mid(7).toInt(&ok);
            // A count that is not a number, or is negative, prints the usage and exits with 2.
            if (!ok || count < 0) {
                std::fprintf(stderr, "usage: %s [--runs=N] [FILE|FOLDER]...\n", argv[0]);
                return 2;
            }
        } else {
            files << a;
        }
    }
    // Named files replace the generated series entirely.
    const int n = files.isEmpty() ? runGenerated(count) : runFiles(files);
    if (n < 0) return 1;
    std::printf("%s: %d inputs, no fault\n",
                QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toUtf8().constData(), n);
    return 0;
}
