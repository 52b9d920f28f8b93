#pragma once
// Reading the query strings of the pages. The query is taken as received
// (the text after "?"), as bytes.
#include <QDate>
#include <QString>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kordan::web {

// An error while a page is built: the request is answered with status 500
// and the text as a plain-text body.
class PageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Percent-decodes bytes ("+" as a blank) and reads the result as cp1251:
// the pages are cp1251, so browsers encode form values in it. A "%" not
// followed by two hexadecimal digits stays as it is; numeric character
// references ("&#1234;", what browsers send for characters the page's code
// page lacks) are read back as the character.
QString decodeFormValue(std::string_view bytes);

// The group a query selects on the measurements and signals pages.
struct GroupChoice {
    bool all = false; // empty query or exactly "p_ti=all"
    bool byName = false;
    QString raw;     // the text after "p_ti=" as received (cp1251)
    QString decoded; // the same, form-decoded
    // Whether the query names this group (its option is marked selected).
    bool names(const QString& group) const { return byName && (group == raw || group == decoded); }
    // Whether a variable of this group is shown.
    bool selects(const QString& group) const { return all || names(group); }
};
GroupChoice chooseGroup(std::string_view query);

// The value of the first "name=" anywhere in the query, up to the next "&"
// or the end; nothing when the query does not hold it.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view nameWithEquals);

// The date of the journal and archive pages: "p_year=", "p_mounth=" and
// "p_day=" as decimal integers, each missing or unreadable one taken from
// today. A date that does not exist throws PageError.
struct DateChoice {
    int year = 0, month = 0, day = 0;
    QDate date;
};
DateChoice chooseDate(std::string_view query, const QDate& today);

} // namespace kordan::web
