#pragma once
// Which answer a request path gets: one of the five pages, "/index-7.html",
// a static file of the web folder, or nothing (404).
#include "archives/web/webpages.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kordan::web {

struct WebReply {
    int status = 404;
    std::string contentType;  // empty: none
    std::string cacheControl; // empty: none
    std::string body;
    BodyStream more; // the rest of the body, piece by piece (pages that read a file)
    QString file;    // a picture, sent from the file as it is
};

// What a request may read: the web folder, the published snapshot and today.
struct WebSite {
    QString webFolder;
    std::shared_ptr<const WebSnapshot> snapshot; // nullptr before the first is published
    QDate today;
};

// Routes a request. `path` is the document path (percent-decoded, as the
// HTTP layer hands it over), `query` the text after "?" as received. A page
// that cannot be built answers 500 with the reason as plain text.
WebReply RouteRequest(const WebSite& site, std::string_view path, std::string_view query);

// The content type a static file gets by its path under the web folder:
// each of ".css", ".html", ".js", ".jpg", ".gif", ".png" is looked for after
// the path's first character, and the last one of these found wins. Empty
// when none is found.
std::string contentTypeByEnding(std::string_view path);

// The file a static path names inside the web folder, symbolic links
// followed; nothing when the path is refused (not starting with "/", a ".."
// or "." segment, a backslash, NUL, "//" or a drive form) or the resolved file
// lies outside the folder or does not exist.
std::optional<QString> staticFile(const QString& webFolder, std::string_view path);

// File bytes as page text: every line followed by CR LF.
std::string asPageText(std::string_view bytes);

} // namespace kordan::web
