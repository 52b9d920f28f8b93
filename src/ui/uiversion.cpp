// The desktop layer. Widgets live only here; the engine below never needs them.
namespace kordan::ui {
const char* uiLayerName() {
    return "kordan desktop";
}
} // namespace kordan::ui
