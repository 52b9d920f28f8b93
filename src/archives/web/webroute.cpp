/*
 * Maps a decoded request path to a WebReply. The fixed page paths in kPages are built from the
 * published snapshot. "/index-7.html" is read from the web folder and given CR LF line ends. Any
 * other path is served as a static file only when contentTypeByEnding finds a type for it and
 * staticFile accepts it. Pictures are handed back by file name for the server to send; other
 * static text is read whole and passed through asPageText. A path that matches nothing, or whose
 * file cannot be found or read, keeps the default 404 of a fresh WebReply.
 */
#include "archives/web/webroute.h"

#include "archives/web/webquery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

namespace kordan::web {
namespace {

// One exact path and the page it builds; "/" and "/titek.php" both lead to the measurements page.
struct PageRoute {
    std::string_view path;
    WebPage page;
};
// Compared by exact equality in RouteRequest, so a trailing slash or a different letter case gives
// no page.
constexpr std::array<PageRoute, 6> kPages = {{
    {"/", WebPage::Measurements},
    {"/titek.php", WebPage::Measurements},
    {"/tstek.php", WebPage::Signals},
    {"/reg.php", WebPage::Journal},
    {"/alarm.php", WebPage::Alarms},
    {"/arch.php", WebPage::Archive},
}};

// Only these three types are sent from the file by name; every other static type is read into the
// body.
bool isPicture(std::string_view type) {
    return type == "image/jpeg" || type == "image/gif" || type == "image/png";
}

// Reads the whole file into a byte string at once; nothing when it cannot be opened, while an
// empty file gives an empty string.
std::optional<std::string> readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// True for a segment that starts with an ASCII letter and a colon, such as "C:" or "c:x".
bool isDriveForm(std::string_view segment) {
    return segment.size() >= 2 && segment[1] == ':' &&
           ((segment[0] >= 'A' && segment[0] <= 'Z') || (segment[0] >= 'a' && segment[0] <= 'z'));
}

} // namespace

std::string contentTypeByEnding(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEndings = {{
        {".css", "text/css"},
        {".html", "text/html"},
        {".js", "application/x-javascript"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".png", "image/png"},
    }};
    std::string type;
    if (path.size() < 2) return type;
    const std::string_view after = path.substr(1);
    // Every ending is looked for anywhere after the first character, and the loop does not stop at
    // a match, so a later table entry overrides an earlier one: "/a.html.js" gets
    // application/x-javascript, and "/a.css.map" still gets text/css.
    for (const auto& [ending, t] : kEndings)
        if (after.find(ending) != std::string_view::npos) type = t;
    return type;
}

std::optional<QString> staticFile(const QString& webFolder, std::string_view path) {
    // These checks on the raw text come before any file-system call.
    if (path.empty() || path[0] != '/' || path.substr(0, 2) == "//") return std::nullopt;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Walks every segment between slashes, starting just after the leading one; the last segment
    // runs to the end of the path, so "/css/../x" is stopped at its ".." segment.
    size_t from = 1;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string_view seg =
            path.substr(from, slash == std::string_view::npos ? path.npos : slash - from);
        if (seg == ".." || seg == "." || isDriveForm(seg)) return std::nullopt;
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    // canonicalFilePath is empty when the folder does not exist, which refuses every path;
    // otherwise links are resolved, so the prefix test below compares resolved paths.
    const QString root = QFileInfo(webFolder).canonicalFilePath();
    if (root.isEmpty()) return std::nullopt;
    // The path keeps its leading slash, so it joins the root directly: root R and "/css/a.css"
    // give R + "/css/a.css".
    const QFileInfo info(root + QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))));
    if (!info.isFile()) return std::nullopt;
    // Whatever the path says, the file it ends at must lie inside the folder.
    const QString real = info.canonicalFilePath();
    // Adding the slash to the root keeps a sibling folder whose name merely starts with the root's
    // name out of the match.
    if (real.isEmpty() || !real.startsWith(root + u'/')) return std::nullopt;
    return real;
}

std::string asPageText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    size_t i = 0;
    const size_t n = bytes.size();
    // Each pass copies one line without its end and appends CR LF. A CR LF pair counts as one line
    // end, and a lone CR or a lone LF each end a line. A last line with no end still gets CR LF,
    // so "a\nb" becomes "a\r\nb\r\n", "a\n\n" keeps its blank line, and empty input stays empty.
    while (i < n) {
        size_t k = i;
        while (k < n && bytes[k] != '\r' && bytes[k] != '\n')
            ++k;
        out.append(bytes.data() + i, k - i);
        out += "\r\n";
        if (k < n && bytes[k] == '\r' && k + 1 < n && bytes[k + 1] == '\n') ++k;
        i = k + 1;
    }
    return out;
}

WebReply RouteRequest(const WebSite& site, std::string_view path, std::string_view query) {
    WebReply r;
    for (const PageRoute& p : kPages) {
        if (p.path != path) continue;
        // A matched page needs a published snapshot with a layout; until BuildObjectGroups has
        // published one, every page path answers 503.
        if (!site.snapshot || !site.snapshot->layout) {
            r.status = 503;
            r.contentType = "text/plain";
            r.body = "The pages are not ready yet.\r\n";
            return r;
        }
        // buildPage may throw; the reply is then reset so that nothing of a half-filled page, such
        // as a body stream, goes out with the 500.
        try {
            PageOutput out = buildPage(p.page, query, *site.snapshot, site.today);
            r.status = 200;
            r.contentType = "text/html";
            r.cacheControl = "no-cache";
            r.body = std::move(out.body);
            r.more = std::move(out.more);
        } catch (const std::exception& e) {
            r = WebReply{};
            r.status = 500;
            r.contentType = "text/plain";
            r.body = e.what();
        }
        return r;
    }

    // This one file is matched by exact path before the type lookup, and is always sent as
    // text/html with no-cache and CR LF line ends.
    if (path == "/index-7.html") {
        const auto file = staticFile(site.webFolder, path);
        const auto bytes = file ? readWhole(*file) : std::nullopt;
        if (!bytes) return r;
        r.status = 200;
        r.contentType = "text/html";
        r.cacheControl = "no-cache";
        r.body = asPageText(*bytes);
        return r;
    }

    // For every other path, no type from its ending means 404 without touching the disk.
    const std::string type = contentTypeByEnding(path);
    if (type.empty()) return r;
    const auto file = staticFile(site.webFolder, path);
    if (!file) return r;
    if (isPicture(type)) {
        r.status = 200;
        r.contentType = type;
        r.file = *file;
        return r;
    }
    const auto bytes = readWhole(*file);
    if (!bytes) return r;
    r.status = 200;
    r.contentType = type;
    r.body = asPageText(*bytes);
    return r;
}

} // namespace kordan::web
