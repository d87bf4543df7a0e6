// Web build only: the native build globs this folder and compiles it to nothing.
#ifdef NUBO_WEB

#include "nubo/platform/host/WebAccelerometerSource.h"

#include <emscripten.h>

namespace nubo {

namespace {

// Installs the page's listeners once for every source. A reading counts only when all three
// axes are numbers: desktop browsers may send events without any. Where the browser asks the
// player, it asks on the first touch or click; until then (or when refused) no events come.
EM_JS(void, nubo_motion_install, (), {
    if (Module.nuboMotion) return;
    var M = Module.nuboMotion = {count: 0, x: 0, y: 0, z: 0};
    window.addEventListener("devicemotion", function(e) {
        var a = e.accelerationIncludingGravity;
        if (!a || a.x === null || a.y === null || a.z === null ||
            !isFinite(a.x) || !isFinite(a.y) || !isFinite(a.z)) return;
        M.x = a.x;
        M.y = a.y;
        M.z = a.z;
        M.count++;
    });
    var D = window.DeviceMotionEvent;
    if (D && typeof D.requestPermission === "function") {
        var ask = function() {
            window.removeEventListener("touchend", ask, true);
            window.removeEventListener("click", ask, true);
            try { D.requestPermission().catch(function() {}); } catch (e) {}
        };
        window.addEventListener("touchend", ask, true);
        window.addEventListener("click", ask, true);
    }
});

EM_JS(int, nubo_motion_count, (), { return Module.nuboMotion ? Module.nuboMotion.count : 0; });

// The latest reading in m/s^2; the number of readings so far.
EM_JS(int, nubo_motion_read, (double* out), {
    var M = Module.nuboMotion;
    if (!M || M.count === 0) return 0;
    HEAPF64[out >> 3] = M.x;
    HEAPF64[(out >> 3) + 1] = M.y;
    HEAPF64[(out >> 3) + 2] = M.z;
    return M.count;
});

} // namespace

WebAccelerometerSource::WebAccelerometerSource() { nubo_motion_install(); }

bool WebAccelerometerSource::hasSensor() const { return nubo_motion_count() > 0; }

void WebAccelerometerSource::poll() {
    if (!isOpen()) return;
    double m[3] = {0, 0, 0};
    if (nubo_motion_read(m) > 0) {
        deliver({m[0] / STANDARD_GRAVITY, m[1] / STANDARD_GRAVITY, m[2] / STANDARD_GRAVITY});
        return;
    }
    deliver({tilt_.step(), 0, 0});
}

} // namespace nubo

#endif // NUBO_WEB
