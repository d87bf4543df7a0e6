// Web build only: the native build globs this folder and compiles it to nothing.
#ifdef NUBO_WEB

#include "nubo/platform/io/WebUrlOpener.h"

#include <emscripten.h>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {

// 1 opened, 0 blocked or failed. The new tab gets no handle on this page.
EM_JS(int, nubo_open_url, (const char* address, int mail), {
    var url = UTF8ToString(address);
    try {
        if (mail) {
            var a = document.createElement("a");
            a.href = url;
            a.rel = "noopener";
            a.style.display = "none";
            document.body.appendChild(a);
            a.click();
            a.remove();
            return 1;
        }
        var w = window.open(url, "_blank");
        if (!w) return 0;
        try { w.opener = null; } catch (e) {}
        return 1;
    } catch (e) {
        return 0;
    }
});

} // namespace

bool WebUrlOpener::open(const std::string& url) {
    if (!isAcceptable(url)) {
        logLine("refused to open an address that is not http, https or mailto");
        return false;
    }
    const bool mail = url.rfind("mailto:", 0) == 0;
    return nubo_open_url(url.c_str(), mail ? 1 : 0) == 1;
}

} // namespace nubo

#endif // NUBO_WEB
