#pragma once
// Settings of the built-in web server.
#include <cstdint>

namespace kordan {

struct WebServerSettings {
    bool On = false;   // "Использовать Web-сервер"
    int32_t Port = 80; // "Порт Web-сервера"
};

} // namespace kordan
