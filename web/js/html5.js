// Very old browsers style only the elements they know: naming the newer
// ones once makes the style sheets apply to them.
(function () {
    var names = ["header", "footer", "nav", "section"];
    for (var i = 0; i < names.length; i++) {
        document.createElement(names[i]);
    }
})();
