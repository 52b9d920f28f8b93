#pragma once
// The five generated pages of the web interface, each in the common frame
// (head with the menu, the page's own lines, foot). Lines end with CR LF and
// the text is cp1251, as the page declares.
#include "archives/web/websnapshot.h"

#include <QDate>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kordan::web {

enum class WebPage { Measurements, Signals, Journal, Archive, Alarms };

// The rest of a page that is read from a file: each call appends the next
// piece to out and returns false once nothing is left.
using BodyStream = std::function<bool(std::string& out)>;

struct PageOutput {
    std::string body; // the page, or its beginning when `more` is set
    BodyStream more;  // the day's file and the foot, piece by piece
};

// Builds a page for the query string (as received) from a published
// snapshot; `today` fills what the date choice leaves open. A date that does
// not exist throws PageError.
PageOutput buildPage(WebPage page, std::string_view query, const WebSnapshot& snapshot, const QDate& today);

// A whole page with its streamed part drained (tests, benchmarks).
std::string wholePage(PageOutput out);

// The lines of a streamed history file piece by piece, so a page never holds
// more than one piece of the file however large it is. A line ends at CR LF,
// a lone LF or a lone CR; a final line end adds no empty line.
class LineReader {
public:
    static constexpr size_t kBlock = 64 * 1024;
    explicit LineReader(std::FILE* file) : file_(file), buf_(kBlock, '\0') {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    // The next piece of the current line; *lineEnd is set when it ends the
    // line. False at the end of the file.
    bool next(std::string_view* piece, bool* lineEnd);
    // A whole line of at most `cap` bytes (the rest of a longer line is
    // skipped). False at the end of the file.
    bool readLine(std::string* line, size_t cap);

private:
    std::FILE* file_;
    std::string buf_;
    size_t pos_ = 0, len_ = 0;
    bool skipLF_ = false; // the last line ended with CR: a LF right after belongs to it
    bool inLine_ = false; // a piece of the current line was given out
    bool eof_ = false;
};

} // namespace kordan::web
