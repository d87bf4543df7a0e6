/*
 * Turns JSON art documents into ClipSymbol objects and makes clips from them by name.
 * DocumentReader parses a document, resolve() links nested symbols and checks frame actions, and
 * commit() then stores the whole batch or none of it. loadFiles() and loadTexts() do this at once,
 * while openDirectory() mostly just lists names and keeps the text until a lookup, readAhead() or
 * a nesting symbol needs it. A symbol name defined by two documents is an error. Direct loads
 * throw their errors; late reads log them.
 */
#include "nubo/platform/display/ArtLibrary.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {

using Json = nlohmann::json;

// Where a value sits: spelled out only when something is wrong with it, as most values are fine.
struct Place {
    // The constructors are implicit so that a plain string can be passed as a Place. base is a
    // reference, so a Place must not outlive the string it was made from; the temporaries in the
    // calls here last until the call returns.
    Place(const std::string& b) : base(b) {}
    Place(const std::string& b, const char* m) : base(b), member(m) {}
    std::string str() const { return base + member; }
    const std::string& base;
    const char* member = "";
};

// Reads one document; every problem becomes an ArtLibraryError naming the file and the place.
class DocumentReader {
public:
    DocumentReader(std::string file, std::shared_ptr<ArtBitmapSource> bitmaps)
        : file_(std::move(file)), bitmaps_(std::move(bitmaps)) {}

    // An empty place stands for the document as a whole. Otherwise a message reads like "a.json:
    // symbols.door.frames: must be at least 1".
    [[noreturn]] void fail(const std::string& place, const std::string& problem) const {
        throw ArtLibraryError(file_ + ": " + (place.empty() ? "" : place + ": ") + problem);
    }

    // Stops at the first problem by throwing, so the caller gets all symbols of the document or
    // none. Nested symbols are still only names at this point; resolve() links them once the whole
    // batch has been read.
    std::vector<std::shared_ptr<ClipSymbol>> read(std::string_view text) {
        Json doc;
        try {
            doc = Json::parse(text.begin(), text.end());
        } catch (const Json::exception& e) {
            fail("", std::string("bad JSON: ") + e.what());
        }
        if (!doc.is_object()) fail("", "the document must be an object with a \"symbols\" member");
        // Unknown members are refused, here and in the nested objects, so a misspelt one is
        // reported instead of being silently without effect. "comment" is let through for free
        // text.
        allowOnly(doc, "", {"format", "symbols", "comment"});
        if (doc.contains("format") && (!doc["format"].is_number_integer() || doc["format"].get<int>() != 1))
            fail("format", "only format 1 is known");
        auto it = doc.find("symbols");
        if (it == doc.end() || !it->is_object()) fail("symbols", "missing or not an object");
        std::vector<std::shared_ptr<ClipSymbol>> out;
        for (auto& [name, body] : it->items()) out.push_back(readSymbol(name, body));
        return out;
    }

private:
    void allowOnly(const Json& obj, const std::string& place, std::initializer_list<std::string_view> names) const {
        for (auto& [key, value] : obj.items()) {
            (void)value;
            const auto& name = key;  // older compilers cannot capture a structured binding
            if (std::none_of(names.begin(), names.end(), [&](std::string_view n) { return name == n; }))
                fail(place, "unknown member \"" + key + "\"");
        }
    }

    // One lookup where contains() and [] took two.
    static const Json* member(const Json& obj, const char* key) {
        // The pointer leads into obj and is good only as long as obj is neither changed nor
        // destroyed. Null means the member is absent.
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    double number(const Json& v, const Place& place) const {
        if (!v.is_number()) fail(place.str(), "expected a number");
        return v.get<double>();
    }
    int integer(const Json& v, const Place& place) const {
        // The JSON text decides: 3 passes, while 3.0 is parsed as a floating point number and
        // refused.
        if (!v.is_number_integer()) fail(place.str(), "expected a whole number");
        return v.get<int>();
    }
    bool boolean(const Json& v, const Place& place) const {
        if (!v.is_boolean()) fail(place.str(), "expected true or false");
        return v.get<bool>();
    }
    std::string string(const Json& v, const Place& place) const {
        if (!v.is_string()) fail(place.str(), "expected a string");
        return v.get<std::string>();
    }
    std::uint32_t color(const Json& v, const Place& place) const {
        // A plain number is taken as 0xRRGGBB, with bits above the low 24 dropped. A negative
        // number is not unsigned, so it goes on to string() and fails there.
        if (v.is_number_unsigned()) return v.get<std::uint32_t>() & 0xFFFFFF;
        std::string s = string(v, place);
        auto hex = [&](const std::string& h) {
            // The digits are checked first because stoul by itself would accept a sign, leading
            // blanks or "0x", and would stop without complaint at the first bad character.
            for (char c : h)
                if (!std::isxdigit(static_cast<unsigned char>(c))) fail(place.str(), "bad colour \"" + s + "\"");
            return static_cast<std::uint32_t>(std::stoul(h, nullptr, 16));
        };
        if (s.size() == 7 && s[0] == '#') return hex(s.substr(1));
        if (s.size() == 4 && s[0] == '#') {
            // The short form doubles each digit: "#F80" becomes "FF8800", which is 0xFF8800.
            std::string six{s[1], s[1], s[2], s[2], s[3], s[3]};
            return hex(six);
        }
        fail(place.str(), "bad colour \"" + s + "\" (use #RRGGBB)");
    }

    // The order of the steps matters. Layers are read before the frame count is settled, the count
    // is needed to check spans, labels and actions, and labels come before actions because an
    // action key may be a label.
    std::shared_ptr<ClipSymbol> readSymbol(const std::string& name, const Json& body) {
        std::string place = "symbols." + name;
        if (name.empty()) fail(place, "a symbol needs a name");
        if (!body.is_object()) fail(place, "expected an object");
        allowOnly(body, place, {"frames", "labels", "actions", "layers", "perspective", "comment"});
        auto sym = std::make_shared<ClipSymbol>();
        sym->name = name;
        sym->file = file_;
        sym->bitmaps = bitmaps_;
        if (const Json* m = member(body, "perspective")) sym->perspective = readPerspective(*m, place + ".perspective");

        int frames = 1;
        bool framesGiven = body.contains("frames");
        if (framesGiven) {
            frames = integer(body["frames"], Place(place, ".frames"));
            if (frames < 1) fail(place + ".frames", "must be at least 1");
        }

        if (auto l = body.find("layers"); l != body.end()) {
            if (!l->is_array()) fail(place + ".layers", "expected an array");
            for (std::size_t i = 0; i < l->size(); ++i)
                sym->layers.push_back(readLayer((*l)[i], place + ".layers[" + std::to_string(i) + "]"));
        }
        // Without "frames" the symbol is as long as its longest layer: layers on 1 to 5 and 3 to
        // 12 give 12 frames, and a symbol with no layers has 1.
        if (!framesGiven)
            for (const auto& layer : sym->layers) frames = std::max(frames, layer.to);
        sym->frames = frames;

        for (std::size_t i = 0; i < sym->layers.size(); ++i) {
            const ClipLayer& layer = sym->layers[i];
            // This can fail only when "frames" was given, since otherwise the count has just been
            // raised to cover each layer.
            if (layer.to > frames)
                fail(place + ".layers[" + std::to_string(i) + "]", "span ends at frame " + std::to_string(layer.to) + ", beyond the last frame " +
                             std::to_string(frames));
        }
        // Masks wait until all layers are read, because a mask may name a layer further down the
        // list.
        for (std::size_t i = 0; i < sym->layers.size(); ++i)
            if (!sym->layers[i].maskName.empty()) checkMask(*sym, i, place + ".layers[" + std::to_string(i) + "].mask");

        if (auto l = body.find("labels"); l != body.end()) {
            if (!l->is_object()) fail(place + ".labels", "expected an object of label: frame");
            for (auto& [label, frame] : l->items()) {
                std::string lp = place + ".labels." + label;
                int f = integer(frame, lp);
                if (f < 1 || f > frames)
                    fail(lp, "label \"" + label + "\" at frame " + std::to_string(f) + " is beyond the last frame " +
                                 std::to_string(frames));
                sym->labels.push_back({label, f});
            }
            // The JSON object hands out its keys in alphabetical order, and the stable sort keeps
            // that order for labels on the same frame.
            std::stable_sort(sym->labels.begin(), sym->labels.end(),
                             [](const ClipFrameLabel& a, const ClipFrameLabel& b) { return a.frame < b.frame; });
        }

        if (auto a = body.find("actions"); a != body.end()) {
            if (!a->is_object()) fail(place + ".actions", "expected an object of frame: [actions]");
            for (auto& [key, list] : a->items()) {
                std::string ap = place + ".actions." + key;
                int f = 0;
                try {
                    std::size_t used = 0;
                    // stoi stops at the first character that is no digit, so used tells whether
                    // the whole key was a number. "12" is frame 12, while "12b" is put back to 0
                    // and looked up as a label. A key with no leading number, or one too large for
                    // an int, throws and becomes 0 as well.
                    f = std::stoi(key, &used);
                    if (used != key.size()) f = 0;
                } catch (const std::exception&) {
                    f = 0;
                }
                if (f == 0) {
                    // A label names the frame too.
                    for (const auto& lab : sym->labels)
                        if (lab.name == key) f = lab.frame;
                }
                // This also catches negative numbers, which skip the label search above because
                // they are not 0.
                if (f < 1) fail(ap, "\"" + key + "\" is neither a frame number nor a label of this symbol");
                if (f > frames)
                    fail(ap, "frame " + std::to_string(f) + " is beyond the last frame " + std::to_string(frames));
                // A lone action may stand without an array. When a number and a label name the
                // same frame, their actions join one list in the order of the keys.
                Json items = list.is_array() ? list : Json::array({list});
                for (std::size_t i = 0; i < items.size(); ++i)
                    sym->actions[f].push_back(readAction(items[i], ap + "[" + std::to_string(i) + "]"));
            }
        }
        return sym;
    }

    // The string form covers only stop and play on the clip itself; a goto or a target needs the
    // object form. Frames and labels are not checked against a clip here, as the target may be
    // another symbol. resolve() does that when the symbols are known.
    ClipFrameAction readAction(const Json& v, const std::string& place) const {
        ClipFrameAction a;
        if (v.is_string()) {
            std::string s = v.get<std::string>();
            if (s == "stop") a.kind = ClipFrameAction::Kind::Stop;
            else if (s == "play") a.kind = ClipFrameAction::Kind::Play;
            else fail(place, "unknown action \"" + s + "\" (stop, play, gotoAndStop, gotoAndPlay)");
            return a;
        }
        if (!v.is_object()) fail(place, "expected \"stop\", \"play\" or an object");
        allowOnly(v, place, {"stop", "play", "gotoAndStop", "gotoAndPlay", "target"});
        int kinds = 0;
        // A string is taken as a label, even "3", and a number as a frame. resolve() later tells
        // the two apart by whether the label is empty.
        auto frameOrLabel = [&](const Json& f, const std::string& p) {
            if (f.is_string()) a.label = f.get<std::string>();
            else {
                a.frame = integer(f, p);
                if (a.frame < 1) fail(p, "frames count from 1");
            }
        };
        if (v.contains("stop")) {
            a.kind = ClipFrameAction::Kind::Stop;
            ++kinds;
        }
        if (v.contains("play")) {
            a.kind = ClipFrameAction::Kind::Play;
            ++kinds;
        }
        if (v.contains("gotoAndStop")) {
            a.kind = ClipFrameAction::Kind::GotoAndStop;
            frameOrLabel(v["gotoAndStop"], place + ".gotoAndStop");
            ++kinds;
        }
        if (v.contains("gotoAndPlay")) {
            a.kind = ClipFrameAction::Kind::GotoAndPlay;
            frameOrLabel(v["gotoAndPlay"], place + ".gotoAndPlay");
            ++kinds;
        }
        // The members are counted one by one, so an object with both "stop" and "play" is refused
        // instead of one of them winning unseen.
        if (kinds != 1) fail(place, "an action object holds exactly one of stop, play, gotoAndStop, gotoAndPlay");
        if (v.contains("target")) {
            a.target = string(v["target"], Place(place, ".target"));
            // An empty target is the one form for the clip itself, and resolve() relies on it.
            if (a.target == "self" || a.target == "this") a.target.clear();
        }
        return a;
    }

    // A key without "frame" counts as being on the layer's first frame, where readLayer() merges
    // it into the first keyframe.
    ClipKeyframe readKey(const Json& v, const std::string& place, int defaultFrame) const {
        if (!v.is_object()) fail(place, "expected an object");
        allowOnly(v, place,
                  {"frame", "x", "y", "z", "scale", "scaleX", "scaleY", "rotation", "rotationX", "rotationY", "alpha",
                   "visible", "clipFrame", "ease"});
        ClipKeyframe k;
        k.frame = v.contains("frame") ? integer(v["frame"], Place(place, ".frame")) : defaultFrame;
        readKeyValues(v, place, k);
        return k;
    }

    // Sets only the values that are present and leaves the rest of k alone, so that readLayer()
    // can tell a given value from a missing one. A layer and its keys both pass through here and
    // so take the same value names.
    void readKeyValues(const Json& v, const std::string& place, ClipKeyframe& k) const {
        if (const Json* m = member(v, "x")) k.x = number(*m, Place(place, ".x"));
        if (const Json* m = member(v, "y")) k.y = number(*m, Place(place, ".y"));
        // "scale" is read before the single axes, so they can override it: scale 2 with scaleY 3
        // gives scaleX 2 and scaleY 3.
        if (const Json* m = member(v, "scale")) k.scaleX = k.scaleY = number(*m, Place(place, ".scale"));
        if (const Json* m = member(v, "scaleX")) k.scaleX = number(*m, Place(place, ".scaleX"));
        if (const Json* m = member(v, "scaleY")) k.scaleY = number(*m, Place(place, ".scaleY"));
        if (const Json* m = member(v, "rotation")) k.rotation = number(*m, Place(place, ".rotation"));
        if (const Json* m = member(v, "alpha")) k.alpha = number(*m, Place(place, ".alpha"));
        if (const Json* m = member(v, "z")) k.z = number(*m, Place(place, ".z"));
        if (const Json* m = member(v, "rotationX")) k.rotationX = number(*m, Place(place, ".rotationX"));
        if (const Json* m = member(v, "rotationY")) k.rotationY = number(*m, Place(place, ".rotationY"));
        if (const Json* m = member(v, "visible")) k.visible = boolean(*m, Place(place, ".visible"));
        if (v.contains("clipFrame")) {
            k.nestedFrame = integer(v["clipFrame"], Place(place, ".clipFrame"));
            // Only the lower bound can be checked here. The upper one depends on the nested
            // symbol's length and waits for resolve().
            if (*k.nestedFrame < 1) fail(place + ".clipFrame", "frames count from 1");
        }
        if (v.contains("ease")) {
            std::string e = string(v["ease"], Place(place, ".ease"));
            if (e == "linear") k.ease = KeyEase::Linear;
            else if (e == "hold" || e == "none") k.ease = KeyEase::Hold;
            else if (e == "in") k.ease = KeyEase::EaseIn;
            else if (e == "out") k.ease = KeyEase::EaseOut;
            else if (e == "inOut") k.ease = KeyEase::EaseInOut;
            else fail(place + ".ease", "unknown ease \"" + e + "\" (linear, hold, in, out, inOut)");
        }
    }

    // On return the span satisfies 1 <= from <= to and the layer has exactly one kind of content.
    // Its keys are never empty, start at layer.from, rise strictly by frame and stay inside the
    // span.
    ClipLayer readLayer(const Json& v, const std::string& place) const {
        if (!v.is_object()) fail(place, "expected an object");
        allowOnly(v, place,
                  {"name", "frames", "from", "to", "symbol", "shape", "text", "bitmap", "keys", "x", "y", "z", "scale",
                   "scaleX", "scaleY", "rotation", "rotationX", "rotationY", "alpha", "visible", "clipFrame", "ease",
                   "mask", "perspective", "comment"});
        ClipLayer layer;
        if (const Json* m = member(v, "name")) layer.name = string(*m, Place(place, ".name"));
        // Dots separate instance names in action targets and in paths such as "arm.hand", so a dot
        // inside a name would make a path ambiguous.
        if (layer.name.find('.') != std::string::npos) fail(place + ".name", "instance names cannot hold a dot");

        if (v.contains("frames")) {
            const Json& f = v["frames"];
            if (f.is_number_integer()) layer.from = layer.to = f.get<int>();
            else if (f.is_array() && f.size() == 2) {
                layer.from = integer(f[0], place + ".frames[0]");
                layer.to = integer(f[1], place + ".frames[1]");
            } else fail(place + ".frames", "expected a frame or [first, last]");
        }
        // "from" and "to" are read after "frames" and override its ends: "frames" [2, 8] with "to"
        // 5 gives frames 2 to 5.
        if (const Json* m = member(v, "from")) layer.from = integer(*m, Place(place, ".from"));
        if (const Json* m = member(v, "to")) layer.to = integer(*m, Place(place, ".to"));
        // With neither "frames" nor "to", the layer shows on one frame only: "from" 4 gives 4 to
        // 4.
        if (!v.contains("frames") && !v.contains("to")) layer.to = std::max(layer.from, 1);
        if (layer.from < 1) fail(place, "frames count from 1");
        if (layer.to < layer.from)
            fail(place, "span ends (" + std::to_string(layer.to) + ") before it starts (" + std::to_string(layer.from) + ")");

        // Counting the kinds of content refuses a layer that has two of them as well as one that
        // has none.
        int kinds = 0;
        if (v.contains("symbol")) {
            layer.kind = ClipLayer::Kind::Symbol;
            layer.symbolName = string(v["symbol"], Place(place, ".symbol"));
            ++kinds;
        }
        if (v.contains("shape")) {
            layer.kind = ClipLayer::Kind::Shape;
            layer.shape = readShape(v["shape"], place + ".shape");
            ++kinds;
        }
        if (v.contains("text")) {
            layer.kind = ClipLayer::Kind::Text;
            layer.text = readText(v["text"], place + ".text");
            ++kinds;
        }
        if (v.contains("bitmap")) {
            layer.kind = ClipLayer::Kind::Bitmap;
            layer.bitmapName = string(v["bitmap"], Place(place, ".bitmap"));
            ++kinds;
        }
        if (kinds != 1) fail(place, "a layer holds exactly one of symbol, shape, text, bitmap");
        if (v.contains("perspective")) {
            if (layer.kind != ClipLayer::Kind::Symbol)
                fail(place + ".perspective", "only a nested symbol (a container) has a perspective");
            layer.perspective = readPerspective(v["perspective"], place + ".perspective");
        }
        if (v.contains("mask")) {
            layer.maskName = string(v["mask"], Place(place, ".mask"));
            if (layer.maskName.empty()) fail(place + ".mask", "expected an instance name");
        }

        // Values on the layer itself are its first keyframe.
        ClipKeyframe first;
        first.frame = layer.from;
        readKeyValues(v, place, first);
        // Added before "keys" is looked at, so a layer without keys still has one keyframe, on its
        // first frame.
        layer.keys.push_back(first);
        if (v.contains("keys")) {
            const Json& keys = v["keys"];
            if (!keys.is_array()) fail(place + ".keys", "expected an array");
            for (std::size_t i = 0; i < keys.size(); ++i) {
                std::string kp = place + ".keys[" + std::to_string(i) + "]";
                ClipKeyframe k = readKey(keys[i], kp, layer.from);
                // Frames outside the span are refused before the merge test, so any key that is
                // not merged lies after layer.from.
                if (k.frame < layer.from || k.frame > layer.to)
                    fail(kp, "keyframe at frame " + std::to_string(k.frame) + " is outside the layer's frames " +
                                 std::to_string(layer.from) + " to " + std::to_string(layer.to));
                // On the first frame the key wins over the layer: layer x 10 with a key x 20 gives
                // 20, while a y given only on the layer stays.
                if (k.frame == layer.from) {
                    // Merge into the first key so the layer values and key values combine.
                    ClipKeyframe& f0 = layer.keys.front();
                    auto take = [](auto& dst, const auto& src) {
                        if (src) dst = src;
                    };
                    take(f0.x, k.x);
                    take(f0.y, k.y);
                    take(f0.scaleX, k.scaleX);
                    take(f0.scaleY, k.scaleY);
                    take(f0.rotation, k.rotation);
                    take(f0.alpha, k.alpha);
                    take(f0.z, k.z);
                    take(f0.rotationX, k.rotationX);
                    take(f0.rotationY, k.rotationY);
                    take(f0.visible, k.visible);
                    take(f0.nestedFrame, k.nestedFrame);
                    // The JSON is asked whether the key gave an ease, so that the value k holds by
                    // default does not replace the layer's own.
                    if (keys[i].contains("ease")) f0.ease = k.ease;
                } else {
                    layer.keys.push_back(k);
                }
            }
            // Keys may be written in any order. Sorting also puts equal frames side by side, so
            // comparing neighbours below finds each duplicate. The first key stays in front,
            // because other keys on its frame were merged into it.
            std::stable_sort(layer.keys.begin(), layer.keys.end(),
                             [](const ClipKeyframe& a, const ClipKeyframe& b) { return a.frame < b.frame; });
            for (std::size_t i = 1; i < layer.keys.size(); ++i)
                if (layer.keys[i].frame == layer.keys[i - 1].frame)
                    fail(place + ".keys", "two keyframes at frame " + std::to_string(layer.keys[i].frame));
        }
        return layer;
    }

    // Both parts are required; a perspective with only one of them is refused instead of being
    // completed with a default.
    ClipPerspective readPerspective(const Json& v, const std::string& place) const {
        if (!v.is_object()) fail(place, "expected {\"vanishingPoint\": [x, y], \"fieldOfView\": degrees}");
        allowOnly(v, place, {"vanishingPoint", "fieldOfView", "comment"});
        ClipPerspective p;
        if (!v.contains("vanishingPoint")) fail(place, "a perspective needs \"vanishingPoint\": [x, y]");
        const Json& vp = v["vanishingPoint"];
        if (!vp.is_array() || vp.size() != 2) fail(place + ".vanishingPoint", "expected [x, y]");
        p.vanishingPoint = {number(vp[0], place + ".vanishingPoint[0]"), number(vp[1], place + ".vanishingPoint[1]")};
        if (!v.contains("fieldOfView")) fail(place, "a perspective needs \"fieldOfView\" (degrees)");
        p.fieldOfView = number(v["fieldOfView"], Place(place, ".fieldOfView"));
        // Both ends are shut out. The tangent of half the angle is 0 at 0 degrees and has no
        // finite value at 180, so neither gives a usable viewing distance.
        if (!(p.fieldOfView > 0 && p.fieldOfView < 180))
            fail(place + ".fieldOfView", "must be above 0 and below 180 degrees");
        return p;
    }

    // The mask names another instance of the same symbol that exists on every frame the
    // masked one does; otherwise the masked art would show unmasked on some frames.
    void checkMask(const ClipSymbol& sym, std::size_t index, const std::string& place) const {
        const ClipLayer& layer = sym.layers[index];
        if (layer.maskName.empty()) return;
        if (layer.maskName == layer.name) fail(place, "an instance cannot mask itself");
        bool named = false;
        // Goes frame by frame because several layers may share the mask's name and cover the span
        // together: layers "m" on 1 to 4 and on 5 to 9 cover a masked layer on 3 to 7. named is
        // settled during the first frame, which tells a wrong name apart from a gap.
        for (int f = layer.from; f <= layer.to; ++f) {
            bool covered = false;
            for (const ClipLayer& other : sym.layers) {
                if (other.name != layer.maskName) continue;
                named = true;
                // Masks do not chain: a layer used as a mask may not have a mask of its own.
                if (!other.maskName.empty()) fail(place, "mask \"" + layer.maskName + "\" is itself masked");
                if (f >= other.from && f <= other.to) covered = true;
            }
            if (!named) fail(place, "mask \"" + layer.maskName + "\" names no instance of this symbol");
            if (!covered)
                fail(place, "mask \"" + layer.maskName + "\" is absent on frame " + std::to_string(f) +
                                ", where the masked instance shows");
        }
    }

    std::shared_ptr<const Graphics> readShape(const Json& v, const std::string& place) const {
        auto g = std::make_shared<Graphics>();
        // Read in place: copying each path list took a good share of loading the art.
        const Json* paths = &v;
        // Three forms are accepted: an array of paths, an object with "paths", or one path object.
        // In the array case paths already points at the right value. All paths go into the same
        // Graphics in the order they are listed.
        if (v.is_array()) {
        } else if (v.is_object() && v.contains("paths")) {
            allowOnly(v, place, {"paths"});
            paths = &v["paths"];
            if (!paths->is_array()) fail(place + ".paths", "expected an array");
        } else if (v.is_object()) {
            // A single path gets the index 0, so its errors read the same as those of an array
            // with one path.
            readPath(*g, v, place + "[0]");
            return g;
        } else {
            fail(place, "expected a path object or an array of them");
        }
        for (std::size_t i = 0; i < paths->size(); ++i)
            readPath(*g, (*paths)[i], place + "[" + std::to_string(i) + "]");
        return g;
    }

    // Sets up fill and line, draws the path, then ends the fill and clears the line. All paths of
    // a shape share one Graphics, so a style left set here would carry over to the next path.
    void readPath(Graphics& g, const Json& v, const std::string& place) const {
        if (!v.is_object()) fail(place, "expected an object");
        allowOnly(v, place,
                  {"d", "fill", "fillAlpha", "fillRule", "stroke", "strokeAlpha", "width", "caps", "joins",
                   "miterLimit", "comment"});
        if (!v.contains("d")) fail(place, "a path needs \"d\" (SVG path data)");
        const Json& data = v["d"];
        // get_ref throws the JSON library's own exception on a wrong type, so the test has to come
        // first for the error to name the file and place.
        if (!data.is_string()) fail(place + ".d", "expected a string");
        // Read in place: the path data is the bulk of the art.
        const std::string& d = data.get_ref<const std::string&>();
        // A null fill or stroke counts as absent, so a path with both set to null fails the check
        // further down.
        bool hasFill = v.contains("fill") && !v["fill"].is_null();
        bool hasStroke = v.contains("stroke") && !v["stroke"].is_null();
        if (hasFill) {
            FillRule rule = FillRule::NonZero;
            if (v.contains("fillRule")) {
                std::string r = string(v["fillRule"], Place(place, ".fillRule"));
                if (r == "evenodd") rule = FillRule::EvenOdd;
                else if (r != "nonzero") fail(place + ".fillRule", "expected \"nonzero\" or \"evenodd\"");
            }
            double a = v.contains("fillAlpha") ? number(v["fillAlpha"], Place(place, ".fillAlpha")) : 1.0;
            g.beginFill(color(v["fill"], Place(place, ".fill")), a, rule);
        }
        if (hasStroke) {
            LineStyle s;
            s.color = color(v["stroke"], Place(place, ".stroke"));
            s.alpha = v.contains("strokeAlpha") ? number(v["strokeAlpha"], Place(place, ".strokeAlpha")) : 1.0;
            s.width = v.contains("width") ? number(v["width"], Place(place, ".width")) : 1.0;
            if (v.contains("caps")) {
                std::string c = string(v["caps"], Place(place, ".caps"));
                if (c == "round") s.cap = LineCap::Round;
                else if (c == "butt" || c == "none") s.cap = LineCap::Butt;
                else if (c == "square") s.cap = LineCap::Square;
                else fail(place + ".caps", "expected round, butt or square");
            }
            if (v.contains("joins")) {
                std::string j = string(v["joins"], Place(place, ".joins"));
                if (j == "round") s.join = LineJoin::Round;
                else if (j == "miter") s.join = LineJoin::Miter;
                else if (j == "bevel") s.join = LineJoin::Bevel;
                else fail(place + ".joins", "expected round, miter or bevel");
            }
            if (const Json* m = member(v, "miterLimit")) s.miterLimit = number(*m, Place(place, ".miterLimit"));
            g.lineStyle(s);
        } else {
            // A path with only a fill must be drawn without an outline, whatever line the Graphics
            // had before.
            g.noLineStyle();
        }
        if (!hasFill && !hasStroke) fail(place, "a path needs a fill, a stroke or both");
        // The path data is not examined by the reader. Drawing it reports bad data as
        // invalid_argument, which is turned into an ArtLibraryError with the path's place.
        try {
            g.drawSvgPath(d);
        } catch (const std::invalid_argument& e) {
            fail(place + ".d", e.what());
        }
        g.endFill();
        g.noLineStyle();
    }

    // Members that are missing keep the defaults of ClipTextSpec, so only what the document gives
    // is set.
    ClipTextSpec readText(const Json& v, const std::string& place) const {
        if (!v.is_object()) fail(place, "expected an object");
        allowOnly(v, place,
                  {"text", "font", "size", "color", "bold", "align", "width", "height", "multiline", "wordWrap",
                   "input", "maxChars", "restrict", "leading", "comment"});
        ClipTextSpec t;
        if (const Json* m = member(v, "text")) t.text = string(*m, Place(place, ".text"));
        if (const Json* m = member(v, "font")) t.font = string(*m, Place(place, ".font"));
        if (const Json* m = member(v, "size")) t.size = number(*m, Place(place, ".size"));
        if (const Json* m = member(v, "color")) t.color = color(*m, Place(place, ".color"));
        if (const Json* m = member(v, "bold")) t.bold = boolean(*m, Place(place, ".bold"));
        if (v.contains("align")) {
            std::string a = string(v["align"], Place(place, ".align"));
            if (a == "left") t.align = TextAlign::Left;
            else if (a == "center") t.align = TextAlign::Center;
            else if (a == "right") t.align = TextAlign::Right;
            else fail(place + ".align", "expected left, center or right");
        }
        if (const Json* m = member(v, "width")) t.width = number(*m, Place(place, ".width"));
        if (const Json* m = member(v, "height")) t.height = number(*m, Place(place, ".height"));
        if (const Json* m = member(v, "multiline")) t.multiline = boolean(*m, Place(place, ".multiline"));
        if (const Json* m = member(v, "wordWrap")) t.wordWrap = boolean(*m, Place(place, ".wordWrap"));
        if (const Json* m = member(v, "input")) t.input = boolean(*m, Place(place, ".input"));
        if (const Json* m = member(v, "maxChars")) t.maxChars = integer(*m, Place(place, ".maxChars"));
        if (const Json* m = member(v, "restrict")) t.restrict = string(*m, Place(place, ".restrict"));
        if (const Json* m = member(v, "leading")) t.leading = number(*m, Place(place, ".leading"));
        // A width or height of 0 is allowed, but a size of 0 is not.
        if (t.size <= 0) fail(place + ".size", "must be above 0");
        if (t.width < 0 || t.height < 0) fail(place, "the box cannot have a negative size");
        return t;
    }

    std::string file_;
    std::shared_ptr<ArtBitmapSource> bitmaps_;
};

// Builds the same wording as DocumentReader, with layers counted from 0 as in the JSON array, so
// an error found after reading points at its place in the same way.
std::string placeOf(const ClipSymbol& s, std::size_t layer) {
    return s.file + ": symbols." + s.name + ".layers[" + std::to_string(layer) + "]";
}

// Nested symbols by name; frame actions against the symbol's own labels and instances.
void resolve(std::map<std::string, std::shared_ptr<ClipSymbol>, std::less<>>& fresh,
             const std::map<std::string, std::shared_ptr<ClipSymbol>, std::less<>>& existing) {
    // The batch is searched as well as the stored symbols, because its own symbols are not in the
    // library until commit() has finished.
    auto lookup = [&](const std::string& name) -> std::shared_ptr<ClipSymbol> {
        if (auto it = fresh.find(name); it != fresh.end()) return it->second;
        if (auto it = existing.find(name); it != existing.end()) return it->second;
        return nullptr;
    };
    for (auto& [name, sym] : fresh) {
        for (std::size_t i = 0; i < sym->layers.size(); ++i) {
            ClipLayer& layer = sym->layers[i];
            if (layer.kind != ClipLayer::Kind::Symbol) continue;
            auto target = lookup(layer.symbolName);
            if (!target) throw ArtLibraryError(placeOf(*sym, i) + ": unknown nested symbol \"" + layer.symbolName + "\"");
            // The links of all layers are set before the actions are checked, since a targeted
            // action follows named->symbol below.
            layer.symbol = target;
            // Now that the nested symbol's length is known, the upper bound left open by
            // readKeyValues() is checked.
            for (const ClipKeyframe& k : layer.keys)
                if (k.nestedFrame && *k.nestedFrame > target->frames)
                    throw ArtLibraryError(placeOf(*sym, i) + ": clipFrame " + std::to_string(*k.nestedFrame) +
                                          " is beyond the last frame " + std::to_string(target->frames) + " of \"" +
                                          target->name + "\"");
        }
        for (auto& [frame, list] : sym->actions) {
            for (const ClipFrameAction& a : list) {
                std::string where = sym->file + ": symbols." + name + ".actions." + std::to_string(frame);
                const ClipSymbol* on = sym.get();
                // An empty target leaves on at the symbol itself. For a dotted target only the
                // first name is checked: with "arm.hand", "arm" must be a nested clip, but on
                // becomes null and the frame or label is not tested.
                if (!a.target.empty()) {
                    std::string first = a.target.substr(0, a.target.find('.'));
                    const ClipLayer* named = nullptr;
                    for (const auto& l : sym->layers)
                        if (l.name == first) named = &l;
                    if (!named) throw ArtLibraryError(where + ": target \"" + a.target + "\" names no instance");
                    if (named->kind != ClipLayer::Kind::Symbol)
                        throw ArtLibraryError(where + ": target \"" + a.target + "\" is not a clip");
                    on = a.target.find('.') == std::string::npos ? named->symbol.get() : nullptr;
                }
                if (on && !a.label.empty()) {
                    bool found = std::any_of(on->labels.begin(), on->labels.end(),
                                             [&](const ClipFrameLabel& l) { return l.name == a.label; });
                    if (!found) throw ArtLibraryError(where + ": no label \"" + a.label + "\" in \"" + on->name + "\"");
                }
                if (on && a.label.empty() && a.frame > on->frames)
                    throw ArtLibraryError(where + ": frame " + std::to_string(a.frame) + " is beyond the last frame " +
                                          std::to_string(on->frames) + " of \"" + on->name + "\"");
            }
        }
    }
    // A symbol that contains itself would never finish being made.
    std::map<const ClipSymbol*, int> state;  // 1 visiting, 2 done
    // A depth-first walk. Meeting a symbol in state 1 means it is on the current path and so holds
    // itself, directly or through others. If "a" nests "b" and "b" nests "a", the message ends in
    // "a > b > a". A symbol in state 2 is skipped, so one that is nested in many places is walked
    // once.
    std::function<void(const ClipSymbol&, std::vector<std::string>&)> visit = [&](const ClipSymbol& s,
                                                                                  std::vector<std::string>& path) {
        state[&s] = 1;
        path.push_back(s.name);
        for (const auto& layer : s.layers) {
            if (!layer.symbol) continue;
            // The lookup adds an entry of 0 for a symbol not met before, which counts as not
            // visited.
            int st = state[layer.symbol.get()];
            if (st == 1) {
                std::string chain;
                for (const auto& p : path) chain += p + " > ";
                throw ArtLibraryError(s.file + ": symbols." + s.name + ": symbol contains itself (" + chain +
                                      layer.symbol->name + ")");
            }
            if (st == 0) visit(*layer.symbol, path);
        }
        path.pop_back();
        state[&s] = 2;
    };
    // Starting from the new symbols is enough. Stored ones were checked with their own batch and
    // can only link to symbols that were known then, so a new ring has to pass through this batch.
    for (auto& [name, sym] : fresh) {
        (void)name;
        std::vector<std::string> path;
        if (state[sym.get()] == 0) visit(*sym, path);
    }
}

// Binary mode keeps the text as it is on disk. An empty file gives an empty string, which passes
// here and is refused later as bad JSON.
std::string readWholeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw ArtLibraryError(p.string() + ": cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw ArtLibraryError(p.string() + ": cannot be read");
    return s.str();
}

// Collects dotted paths, for example "arm" and then "arm.hand". An unnamed layer is skipped
// together with what it holds, as no path can lead through it. Layers that reuse a name give one
// entry.
void collectInstances(const ClipSymbol& s, const std::string& prefix, std::vector<std::string>& out, int depth) {
    // Bounds the recursion for very deep nesting. The top symbol has depth 0, so 33 levels are
    // listed.
    if (depth > 32) return;
    for (const auto& layer : s.layers) {
        if (layer.name.empty()) continue;
        std::string path = prefix + layer.name;
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
        if (layer.symbol) collectInstances(*layer.symbol, path + ".", out, depth + 1);
    }
}

} // namespace

ArtLibrary::ArtLibrary() : bitmaps_(std::make_shared<ArtBitmapSource>()) {}

ArtLibrary& ArtLibrary::shared() {
    // Made on the first call; the language guarantees that this happens once, even when several
    // threads get here together.
    static ArtLibrary library;
    return library;
}

namespace {

std::vector<std::filesystem::path> jsonFilesOf(const std::filesystem::path& dir) {
    std::error_code ec;
    // With an error code the test does not throw, so a missing directory ends in the same
    // ArtLibraryError as a path that is a plain file.
    if (!std::filesystem::is_directory(dir, ec)) throw ArtLibraryError(dir.string() + ": not a directory of art files");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    if (ec) throw ArtLibraryError(dir.string() + ": cannot be listed: " + ec.message());
    // The standard leaves the order of directory entries open. Sorting makes the load order, and
    // with it which file a name clash is reported against, the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// A quick walk over a document that only takes the names of its symbols. False when the text
// is not plain enough for it; such a document is read whole at once, problems and all.
class SymbolLister {
public:
    explicit SymbolLister(std::string_view text) : t_(text) {}

    // The document passes only if "symbols" appears exactly once at the top level and nothing but
    // blanks follows the closing brace. After a false result, names may hold part of the list and
    // must not be used.
    bool list(std::vector<std::string>& names) {
        bool seen = false;
        const bool ok = members([&](std::string_view key) {
            if (key != "symbols") return value(1);
            if (std::exchange(seen, true)) return false;
            return members([&](std::string_view name) {
                // The name is taken raw from the text, so one with an escape is turned away:
                // "a\/b" in the text is really the symbol "a/b".
                if (name.empty() || name.find('\\') != std::string_view::npos) return false;
                names.emplace_back(name);
                return value(2);
            });
        });
        space();
        return ok && seen && i_ == t_.size();
    }

private:
    // At the end of the text this returns a zero character, which matches none of the tokens the
    // callers look for, so cut-off documents fail without a check of their own.
    char peek() {
        space();
        return i_ < t_.size() ? t_[i_] : '\0';
    }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
    }
    bool string(std::string_view& out) {
        if (!eat('"')) return false;
        const std::size_t begin = i_;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '"') {
                out = t_.substr(begin, i_ - begin);
                ++i_;
                return true;
            }
            // JSON allows no bare control characters inside a string, so the full parser is left
            // to report them.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            // Steps over an escaped character together with its backslash, so that an escaped
            // quote does not end the string. A backslash at the very end moves past the text, and
            // the loop then stops and fails.
            i_ += c == '\\' ? 2 : 1;
        }
        return false;
    }
    // An object's members, each value left to `onMember` (called with the key).
    template <class F>
    bool members(F&& onMember) {
        if (!eat('{')) return false;
        if (eat('}')) return true;
        do {
            std::string_view key;
            if (!string(key) || !eat(':') || !onMember(key)) return false;
        } while (eat(','));
        return eat('}');
    }
    // Skips one value of any kind and keeps nothing of it. The depth limit bounds the recursion; a
    // document nested deeper is handed to the full parser. The walk is looser than JSON: "1-2"
    // passes as a number here and is caught only when the document is really parsed.
    bool value(int depth) {
        if (depth > 200) return false;
        const char c = peek();
        if (c == '"') {
            std::string_view s;
            return string(s);
        }
        if (c == '{') return members([&](std::string_view) { return value(depth + 1); });
        if (c == '[') {
            ++i_;
            if (eat(']')) return true;
            do {
                if (!value(depth + 1)) return false;
            } while (eat(','));
            return eat(']');
        }
        for (std::string_view word : {"true", "false", "null"})
            if (t_.substr(i_, word.size()) == word) {
                i_ += word.size();
                return true;
            }
        const std::size_t begin = i_;
        while (i_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[i_])) || t_[i_] == '-' || t_[i_] == '+' ||
                                  t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E'))
            ++i_;
        // An empty run means there was no value at all, as after the bracket in "[,]".
        return i_ > begin;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

} // namespace

void ArtLibrary::loadDirectory(const std::filesystem::path& dir) { loadFiles(jsonFilesOf(dir)); }

// Reads the text of all the files but parses only those that SymbolLister cannot walk. Errors
// inside a listed document therefore appear only when it is first needed.
void ArtLibrary::openDirectory(const std::filesystem::path& dir) {
    const std::size_t before = listed_.size();
    std::vector<std::pair<std::string, std::string>> unlisted;
    try {
        for (const auto& f : jsonFilesOf(dir)) {
            Pending doc{f.filename().string(), readWholeFile(f), {}, false};
            if (!SymbolLister(doc.text).list(doc.names)) {
                // These wait until each file has been listed, since they may nest symbols from
                // files that come later in the order.
                unlisted.emplace_back(std::move(doc.file), std::move(doc.text));
                continue;
            }
            for (const auto& name : doc.names) {
                std::string other;
                if (auto it = symbols_.find(name); it != symbols_.end()) other = it->second->file;
                else if (auto it2 = listed_symbols_.find(name); it2 != listed_symbols_.end() && listed_[it2->second].file != doc.file)
                    other = listed_[it2->second].file;
                if (!other.empty())
                    throw ArtLibraryError(doc.file + ": symbols." + name + ": symbol already defined in " + other);
                listed_symbols_.emplace(name, listed_.size());
            }
            // The document now takes the index that was stored with its names above.
            listed_.push_back(std::move(doc));
        }
        if (!unlisted.empty()) loadTexts(unlisted);
    } catch (...) {
        for (std::size_t i = before; i < listed_.size(); ++i)
            for (const auto& name : listed_[i].names)
                if (auto it = listed_symbols_.find(name); it != listed_symbols_.end() && it->second == i) listed_symbols_.erase(it);
        listed_.resize(before);
        throw;
    }
}

// Reads one waiting document per call, along with any it nests, so a caller can spread the work
// over time. True also comes back for a document that failed, since it no longer waits; false
// means that none are left.
bool ArtLibrary::readAhead() {
    for (std::size_t i = 0; i < listed_.size(); ++i)
        if (!listed_[i].taken) {
            readListed(i);
            return true;
        }
    return false;
}

// True means that a document was read, not that the symbol exists now: a failed read is only
// logged. The callers look in symbols_ again for that reason.
bool ArtLibrary::readFor(std::string_view name) const {
    auto it = listed_symbols_.find(name);
    if (it == listed_symbols_.end()) return false;
    readListed(it->second);
    return true;
}

// Withdraws the names before the document is parsed. Otherwise parseWithNested() would see them as
// clashing with the document itself, and two documents that nest each other's symbols would be
// fetched again and again. The entry stays in listed_ as an empty shell, so the other indexes
// remain valid.
ArtLibrary::Pending ArtLibrary::take(std::size_t index) const {
    Pending& doc = listed_[index];
    for (const auto& name : doc.names)
        if (auto it = listed_symbols_.find(name); it != listed_symbols_.end() && it->second == index) listed_symbols_.erase(it);
    doc.taken = true;
    Pending out{doc.file, std::move(doc.text), {}, true};
    // The content of a moved-from string is unspecified, so it is set to empty explicitly.
    doc.text = std::string();
    return out;
}

// Called from lookups, so an ArtLibraryError is logged and not passed on. The document stays taken
// after a failure: the error is logged once and its symbols are unknown from then on. Documents
// pulled in for nesting are in the same batch and are stored or dropped with it.
void ArtLibrary::readListed(std::size_t index) const {
    SymbolMap fresh;
    try {
        std::vector<Pending> docs;
        docs.push_back(take(index));
        parseWithNested(std::move(docs), fresh);
        commit(fresh);
    } catch (const ArtLibraryError& e) {
        logLine(std::string("art: ") + e.what());
    }
}

// All files are read before the first is parsed, so one that cannot be read leaves the library as
// it was.
void ArtLibrary::loadFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<std::pair<std::string, std::string>> docs;
    for (const auto& f : files) docs.emplace_back(f.filename().string(), readWholeFile(f));
    loadTexts(docs);
}

void ArtLibrary::loadText(std::string_view json, const std::string& fileName) {
    loadTexts({{fileName, std::string(json)}});
}

// The documents form one batch and may nest each other's symbols in any order, because links are
// made only after all of them are parsed.
void ArtLibrary::loadTexts(const std::vector<std::pair<std::string, std::string>>& documents) {
    std::vector<Pending> docs;
    for (const auto& [file, text] : documents) docs.push_back({file, text, {}, true});
    SymbolMap fresh;
    parseWithNested(std::move(docs), fresh);
    commit(fresh);
}

// documents grows while the loop runs. If the first nests a symbol listed for a second file, that
// file is appended and parsed on a later turn, and it may pull in a third in the same way. The
// loop ends because take() withdraws a document's names, so each is appended once at most.
void ArtLibrary::parseWithNested(std::vector<Pending> documents, SymbolMap& fresh) const {
    for (std::size_t d = 0; d < documents.size(); ++d) {
        // A copy, because the push_back below may move the elements of documents to new memory.
        const std::string file = documents[d].file;
        DocumentReader reader(file, bitmaps_);
        std::vector<std::shared_ptr<ClipSymbol>> read = reader.read(documents[d].text);
        for (auto& sym : read) {
            // A name may be taken by this batch, by a stored symbol or by a file that is only
            // listed so far. The document's own names are not among the listed ones, as take() has
            // removed them.
            std::string clash;
            if (auto it = fresh.find(sym->name); it != fresh.end()) clash = it->second->file;
            else if (auto it2 = symbols_.find(sym->name); it2 != symbols_.end()) clash = it2->second->file;
            else if (auto it3 = listed_symbols_.find(sym->name); it3 != listed_symbols_.end()) clash = listed_[it3->second].file;
            if (!clash.empty())
                throw ArtLibraryError(file + ": symbols." + sym->name + ": symbol already defined in " + clash);
            fresh[sym->name] = sym;
        }
        // Nested symbols from files only listed so far are read with this one.
        for (const auto& sym : read)
            for (const ClipLayer& layer : sym->layers)
                if (layer.kind == ClipLayer::Kind::Symbol && !fresh.count(layer.symbolName))
                    if (auto it = listed_symbols_.find(layer.symbolName); it != listed_symbols_.end())
                        documents.push_back(take(it->second));
    }
}

// Linking and checking come before anything is stored, so a batch that fails leaves symbols_
// unchanged.
void ArtLibrary::commit(SymbolMap& fresh) const {
    try {
        resolve(fresh, symbols_);
    } catch (...) {
        // A rejected load may hold a cycle of symbols owning each other; unlink them so they go.
        for (auto& entry : fresh)
            for (ClipLayer& layer : entry.second->layers) layer.symbol.reset();
        throw;
    }
    // Nothing is overwritten here, since parseWithNested() has already refused names that were in
    // use.
    for (auto& [name, sym] : fresh) symbols_[name] = sym;
}

// Symbols and clips that were handed out live on through their shared pointers. The bitmap
// resolver is kept as well.
void ArtLibrary::clear() {
    symbols_.clear();
    listed_.clear();
    listed_symbols_.clear();
}

// Asking for a listed symbol parses its document, so the answer is true only if the symbol could
// really be read.
bool ArtLibrary::has(std::string_view name) const {
    return symbols_.find(name) != symbols_.end() || (readFor(name) && symbols_.find(name) != symbols_.end());
}

std::shared_ptr<const ClipSymbol> ArtLibrary::symbol(std::string_view name) const {
    auto it = symbols_.find(name);
    // The search is repeated because readFor() adds to symbols_, and the first result was the end
    // of the map.
    if (it == symbols_.end() && readFor(name)) it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : it->second;
}

std::shared_ptr<Clip> ArtLibrary::create(std::string_view name) const {
    auto s = symbol(name);
    if (!s) {
        logLine("art: no symbol named \"" + std::string(name) + "\"");
        return nullptr;
    }
    return std::make_shared<Clip>(s);
}

// Reads each document that is still waiting, so the first call after openDirectory() can take
// long. Documents that fail are logged and their symbols left out.
std::vector<ArtLibrary::SymbolInfo> ArtLibrary::symbols() const {
    // taken is tested on each turn, since reading one document may already have taken later ones
    // through nesting.
    for (std::size_t i = 0; i < listed_.size(); ++i)
        if (!listed_[i].taken) readListed(i);
    std::vector<SymbolInfo> out;
    for (const auto& [name, sym] : symbols_) {
        SymbolInfo info{name, sym->file, sym->frames, sym->labels, {}};
        collectInstances(*sym, "", info.instances, 0);
        out.push_back(std::move(info));
    }
    return out;
}

// Covers the symbols read so far and, unlike symbols(), parses no waiting document. The set
// filters repeats: emplace reports true only for a font, weight and size not met before, so the
// result keeps the order of first appearance.
std::vector<ArtLibrary::TextFormat> ArtLibrary::textFormats() const {
    std::set<std::tuple<std::string, bool, double>> seen;
    std::vector<TextFormat> out;
    for (const auto& [name, sym] : symbols_)
        for (const ClipLayer& layer : sym->layers)
            if (layer.kind == ClipLayer::Kind::Text &&
                seen.emplace(layer.text.font, layer.text.bold, layer.text.size).second)
                out.push_back(TextFormat{layer.text.font, layer.text.bold, layer.text.size});
    return out;
}

void ArtLibrary::setBitmapResolver(std::function<std::shared_ptr<BitmapData>(const std::string&)> resolver) {
    // Symbols hold a pointer to this same source object, so a new resolver also serves the symbols
    // that were loaded before it was set.
    bitmaps_->resolver = std::move(resolver);
}

} // namespace nubo
