#pragma once

// Plays the real mini games of a headless run as a player would, by touches and keys sent
// through the client: win() plays the running game to a win at whatever difficulty it was
// started with, lose() lets it go wrong. Each game's script reads the game's public state only
// to aim (where a thing is, when a note is due); it never sets it.
//
//   MiniGamePlayer player(hands);   // frame, touch, key, shot, window size
//   if (MiniGamePlayer::kindOf(*g) == job->minigame) player.win(*g);

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Point.h"
#include "nubo/platform/host/TouchRecord.h"
#include "orvane/minigames/CorporateAffairsGame.h"
#include "orvane/minigames/CustomerServiceCrossing.h"
#include "orvane/minigames/CustomerServiceGame.h"
#include "orvane/minigames/DigitalGame.h"
#include "orvane/minigames/ExecSupportGame.h"
#include "orvane/minigames/FieldServicesGame.h"
#include "orvane/minigames/FinanceBalance.h"
#include "orvane/minigames/FinanceGame.h"
#include "orvane/minigames/HRGame.h"
#include "orvane/minigames/ITGame.h"
#include "orvane/minigames/LawyerGame.h"
#include "orvane/minigames/ManagedServicesGame.h"
#include "orvane/minigames/MarketingGame.h"
#include "orvane/minigames/NetworkGame.h"
#include "orvane/minigames/ProcurementGame.h"
#include "orvane/minigames/RetailGame.h"
#include "orvane/minigames/SalesGame.h"

namespace testsupport {

class MiniGamePlayer {
public:
    using Touch = nubo::TouchRecord::Type;

    // What the player works the run with: one frame of the app, a touch in device pixels, a key
    // press, a shot by name (may be empty), and the window's size in device pixels.
    struct Hands {
        std::function<void()> frame;
        std::function<void(Touch, nubo::Point)> touch;
        std::function<void(int)> key;
        std::function<void(const std::string&)> shot;
        int width = 1136;
        int height = 640;
    };

    // No game, however stuck, holds the run longer than this.
    static constexpr int MAX_FRAMES_PER_GAME = 2000;

    explicit MiniGamePlayer(Hands hands) : hands_(std::move(hands)) {}

    // The kind (as the role catalogue names it) of a game this player can play; empty for
    // anything else, a stand-in included.
    static std::string kindOf(const orvane::MiniGame& g) {
        using namespace orvane;
        if (dynamic_cast<const RetailGame*>(&g)) return "RetailGame";
        if (dynamic_cast<const MarketingGame*>(&g)) return "MarketingGame";
        if (dynamic_cast<const HRGame*>(&g)) return "HRGame";
        if (dynamic_cast<const FieldServicesGame*>(&g)) return "FieldServicesGame";
        if (dynamic_cast<const SalesGame*>(&g)) return "SalesGame";
        if (dynamic_cast<const CustomerServiceGame*>(&g)) return "CustomerServiceGame";
        if (dynamic_cast<const LawyerGame*>(&g)) return "LawyerGame";
        if (dynamic_cast<const NetworkGame*>(&g)) return "NetworkGame";
        if (dynamic_cast<const ITGame*>(&g)) return "ITGame";
        if (dynamic_cast<const FinanceGame*>(&g)) return "FinanceGame";
        if (dynamic_cast<const ExecSupportGame*>(&g)) return "ExecSupportGame";
        if (dynamic_cast<const ProcurementGame*>(&g)) return "ProcurementGame";
        if (dynamic_cast<const DigitalGame*>(&g)) return "DigitalGame";
        if (dynamic_cast<const CorporateAffairsGame*>(&g)) return "CorporateGame";
        if (dynamic_cast<const ManagedServicesGame*>(&g)) return "ManagedServicesGame";
        return {};
    }

    // Plays the game to its decision, aiming to win; false (and nothing done) for a game this
    // player does not know.
    bool win(orvane::MiniGame& g) {
        using namespace orvane;
        start_ = frames_;
        if (auto* r = dynamic_cast<RetailGame*>(&g)) playRetail(*r);
        else if (auto* m = dynamic_cast<MarketingGame*>(&g)) playMarketing(*m);
        else if (auto* h = dynamic_cast<HRGame*>(&g)) playHR(*h);
        else if (auto* f = dynamic_cast<FieldServicesGame*>(&g)) playFieldServices(*f);
        else if (auto* s = dynamic_cast<SalesGame*>(&g)) playSales(*s);
        else if (auto* c = dynamic_cast<CustomerServiceGame*>(&g)) playCustomerService(*c);
        else if (auto* l = dynamic_cast<LawyerGame*>(&g)) playLegal(*l);
        else if (auto* n = dynamic_cast<NetworkGame*>(&g)) playNetwork(*n);
        else if (auto* i = dynamic_cast<ITGame*>(&g)) playIT(*i);
        else if (auto* fi = dynamic_cast<FinanceGame*>(&g)) playFinance(*fi);
        else if (auto* e = dynamic_cast<ExecSupportGame*>(&g)) playExecSupport(*e);
        else if (auto* p = dynamic_cast<ProcurementGame*>(&g)) playProcurement(*p);
        else if (auto* d = dynamic_cast<DigitalGame*>(&g)) playDigital(*d);
        else if (auto* ca = dynamic_cast<CorporateAffairsGame*>(&g)) playCorporateAffairs(*ca);
        else if (auto* ms = dynamic_cast<ManagedServicesGame*>(&g)) playManagedServices(*ms);
        else return false;
        until([&] { return g.gameover(); });
        return true;
    }

    // Lets the game go wrong: every game fails when left alone, but for the finance stack,
    // which is tipped over by a drag held at full tilt.
    void lose(orvane::MiniGame& g) {
        start_ = frames_;
        if (auto* finance = dynamic_cast<orvane::FinanceGame*>(&g); finance && finance->dragTiltOffered()) {
            touch(Touch::TOUCH_BEGIN, at(g, 0, 60));
            frame();
            touch(Touch::TOUCH_MOVE, at(g, orvane::FinanceGame::DRAG_FOR_FULL_TILT * 2, 60));
            until([&] { return g.gameover(); });
            touch(Touch::TOUCH_END, at(g, orvane::FinanceGame::DRAG_FOR_FULL_TILT * 2, 60));
        }
        until([&] { return g.gameover(); });
    }

private:
    static constexpr double RAD = std::numbers::pi / 180;

    void frame() {
        hands_.frame();
        ++frames_;
    }
    void run(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until `done`, at most `limit` of them and within the game's allowance.
    bool until(const std::function<bool()>& done, int limit = MAX_FRAMES_PER_GAME) {
        for (int i = 0; !done(); ++i) {
            if (i >= limit || spent()) return false;
            frame();
        }
        return true;
    }
    bool spent() const { return frames_ - start_ >= MAX_FRAMES_PER_GAME; }
    void touch(Touch type, nubo::Point p) { hands_.touch(type, p); }
    void shot(const std::string& name) {
        if (hands_.shot) hands_.shot(name);
    }
    // Down, a frame, up, a frame.
    void tap(nubo::Point p) {
        touch(Touch::TOUCH_BEGIN, p);
        frame();
        touch(Touch::TOUCH_END, p);
        frame();
    }
    // Down, `steps` moves a frame apart, up.
    void drag(nubo::Point from, nubo::Point to, int steps) {
        touch(Touch::TOUCH_BEGIN, from);
        frame();
        for (int i = 1; i <= steps; ++i) {
            touch(Touch::TOUCH_MOVE, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            frame();
        }
        touch(Touch::TOUCH_END, to);
        frame();
    }
    // Device pixels of a point of a display object's space (a game's is its 480 x 320 design area).
    static nubo::Point at(const nubo::DisplayObject& space, double x, double y) { return space.localToGlobal({x, y}); }
    static nubo::Point at(orvane::MiniGame& g, double x, double y) { return at(*g.sprite(), x, y); }

    // Retail: each ready phone thrown at the nearest customer with no phone on its way, aimed
    // where the two meet. A jumper or a pop-up in the way takes one phone and is gone; the
    // customer it was meant for is then aimed at again.
    void playRetail(orvane::RetailGame& g) {
        using orvane::RetailGame;
        struct Aim {
            const nubo::DisplayObject* phone = nullptr;
            int until = 0;  // the frame by which it should have met its customer
        };
        std::map<const RetailGame::Object*, Aim> aimed;
        auto inFlight = [&](const nubo::DisplayObject* phone) {
            return std::any_of(g.phones().begin(), g.phones().end(), [&](const auto& p) { return p->sprite.get() == phone; });
        };
        run(2);
        shot("retail");
        while (!g.gameover() && !g.didFail() && g.charactersLeft() > 0 && !spent()) {
            if (!g.nextPhone()) {
                frame();
                continue;
            }
            const RetailGame::Object* customer = nullptr;
            for (const auto& o : g.objects()) {
                if (o->type != RetailGame::RUNNER) continue;
                if (auto it = aimed.find(o.get()); it != aimed.end() && inFlight(it->second.phone) && frames_ < it->second.until)
                    continue;
                if (!customer || o->sprite->z() < customer->sprite->z()) customer = o.get();
            }
            if (!customer) {
                frame();
                continue;
            }
            // The phone flies 40 a frame from the front; they should meet half way through the
            // catching depth. A frame passes before the throw.
            const double cx = customer->sprite->x();
            const double cz = customer->sprite->z() - customer->speed;
            double a = 0, t = 0;
            for (int i = 0; i < 30; ++i) {
                t = (cz - RetailGame::PHONE_Z - 25) / (RetailGame::PHONE_SPEED * std::cos(a) + customer->speed);
                a = std::asin(std::clamp(cx / (RetailGame::PHONE_SPEED * t), -0.5, 0.5));
            }
            // A swipe from (0, 100) whose throw goes at angle a: the throw leans by a tenth of
            // the finger's x, and halves the swipe's angle from straight up.
            const double theta = (2 * a / RAD - 90) * RAD;
            const double dx = 80 * std::cos(theta) / 1.1;
            const double dy = 80 * std::sin(theta);
            const std::size_t before = g.phones().size();
            const int thrown = frames_;
            drag(at(g, 0, 100), at(g, dx, 100 + dy), 1);
            if (g.phones().size() > before)
                aimed[customer] = {g.phones().back()->sprite.get(), thrown + static_cast<int>(std::ceil(t)) + 4};
        }
    }

    // Marketing: the latest chosen thing first (it is on top where boxes overlap), then the sky
    // and the ground near their far edges, which are theirs alone.
    void playMarketing(orvane::MarketingGame& g) {
        run(5);
        shot("marketing");
        while (!g.gameover() && !g.didFail() && g.itemsLeft() > 0 && !spent()) {
            std::shared_ptr<nubo::Clip> item;
            if (!g.itemsSelected().empty()) item = g.itemsSelected().back();
            else if (!g.itemsBackground().empty()) item = g.itemsBackground().front();
            if (!item) break;
            const auto b = item->getBounds(g.sceneClip().get());
            const double y = item->name() == "sky"      ? b.y + 10
                             : item->name() == "ground" ? b.y + b.height - 10
                                                        : b.y + b.height / 2;
            const double x = item->name() == "sky" || item->name() == "ground" ? b.x + 12 : b.x + b.width / 2;
            tap(at(*g.sceneClip(), x, y));
        }
    }

    // HR: each block tapped round to the wanted half, then the handle pulled.
    void playHR(orvane::HRGame& g) {
        run(15);
        shot("hr");
        auto mod4 = [](int v) { return ((v % 4) + 4) % 4; };
        for (const char* name : {"block_top", "block_bottom"}) {
            auto block = g.sceneClip()->childByName(name);
            if (!block) {
                ADD_FAILURE() << "no " << name;
                return;
            }
            const bool top = std::string(name) == "block_top";
            const int turns = mod4((top ? g.topSelection() : g.bottomSelection()) -
                                   (top ? g.topUserSelection() : g.bottomUserSelection()));
            for (int i = 0; i < turns; ++i) tap(at(*block, 0, 0));
        }
        until([&] { return g.topAnimateFrames().empty() && g.bottomAnimateFrames().empty(); }, 120);
        if (auto handle = g.sceneClip()->childByName("btn_hire")) tap(at(*handle, -10, 0));
    }

    // Field services: the cable drawn over the top of the hazard from one line end to the other.
    void playFieldServices(orvane::FieldServicesGame& g) {
        run(5);
        shot("field_services");
        const nubo::Point route[] = {{-158, -57}, {-150, -140}, {0, -142}, {170, -140}, {177, -95}};
        touch(Touch::TOUCH_BEGIN, at(g, route[0].x, route[0].y));
        frame();
        for (std::size_t i = 1; i < std::size(route) && !g.gameover(); ++i) {
            touch(Touch::TOUCH_MOVE, at(g, route[i].x, route[i].y));
            frame();
        }
        touch(Touch::TOUCH_END, at(g, route[4].x, route[4].y));
    }

    // Sales: a brisk scrub across the screen stands in for shaking (no sensor here).
    void playSales(orvane::SalesGame& g) {
        if (!g.touchShakeOffered()) ADD_FAILURE() << "no scrubbing offered";
        touch(Touch::TOUCH_BEGIN, at(g, 0, 0));
        for (int i = 0; i < 400 && !g.gameover(); ++i) {
            touch(Touch::TOUCH_MOVE, at(g, i % 2 ? 100 : -100, 0));
            frame();
            if (i == 30) shot("sales");
        }
        touch(Touch::TOUCH_END, at(g, 0, 0));
    }

    // Customer service: one tap a jump, on the frames of a crossing found from the logs' plan
    // that lands each jump well inside the log, so a frame's lag either way does no harm.
    void playCustomerService(orvane::CustomerServiceGame& g) {
        // Frames are counted from the game's begin; some have run already.
        const int total = orvane::CustomerServiceGame::timeLimit(g.difficulty());
        int next = total - g.framesLeft() + 1;
        const auto taps = orvane::testing::crossing(g, total, next, orvane::CustomerServiceGame::LANDING_TOLERANCE - 15);
        EXPECT_EQ(taps.size(), 5u) << "no way across at difficulty " << g.difficulty();
        for (; next <= total && !g.gameover(); ++next) {
            const bool tapping = std::find(taps.begin(), taps.end(), next) != taps.end();
            if (tapping) touch(Touch::TOUCH_BEGIN, at(g, 0, 100));
            frame();
            if (tapping) touch(Touch::TOUCH_END, at(g, 0, 100));
            if (!taps.empty() && next == taps[2]) shot("customer_service");
        }
    }

    // Legal: a swipe from the lawyer towards each thrown thing as it comes in.
    void playLegal(orvane::LawyerGame& g) {
        std::size_t answered = 0;
        bool shown = false;
        while (!g.gameover() && !spent()) {
            if (g.attackingSprites().size() > answered) {
                if (!shown) shot("legal");
                shown = true;
                const int position = g.attackingSprites()[answered]->position;
                ++answered;
                const double a = orvane::LawyerGame::POSE_ANGLES()[static_cast<std::size_t>(position)] * RAD;
                touch(Touch::TOUCH_BEGIN, at(g, 0, 0));
                frame();
                for (int i = 1; i <= 3; ++i) {
                    touch(Touch::TOUCH_MOVE, at(g, 20 * i * std::sin(a), -20 * i * std::cos(a)));
                    frame();
                }
                touch(Touch::TOUCH_END, at(g, 60 * std::sin(a), -60 * std::cos(a)));
            }
            frame();
        }
    }

    // Network: one drag around the pivot of the dish (1) or the satellite (2) onto its aim.
    void turn(orvane::NetworkGame& g, int object) {
        auto o = g.sceneClip()->childByName(object == 1 ? "dish" : "satellite");
        if (!o) {
            ADD_FAILURE() << "no " << (object == 1 ? "dish" : "satellite");
            return;
        }
        const double side = object == 1 ? 0 : 180;
        const double from = (object == 1 ? g.firstSatelliteRotation() : g.secondSatelliteRotation()) + side;
        const double to = (object == 1 ? g.correctAngle1() : g.correctAngle2()) + side;
        drag(at(g, o->x() + 60 * std::cos(from * RAD), o->y() + 60 * std::sin(from * RAD)),
             at(g, o->x() + 60 * std::cos(to * RAD), o->y() + 60 * std::sin(to * RAD)), 6);
    }
    void playNetwork(orvane::NetworkGame& g) {
        run(5);
        shot("network");
        if (!g.secondSatelliteCorrect()) turn(g, 2);
        turn(g, 1);
    }

    // IT: tap, tap, tap.
    void playIT(orvane::ITGame& g) {
        run(2);
        while (!g.gameover() && !g.didSucceed() && !g.didFail() && !spent()) {
            tap(at(g, 0, 0));
            if (g.tapsLeft() == g.totalTaps() / 2) shot("it");
        }
    }

    // Finance: a held drag that tilts as a steady hand would (no sensor here).
    void playFinance(orvane::FinanceGame& g) {
        if (!g.dragTiltOffered()) {
            ADD_FAILURE() << "no drag tilt offered";
            return;
        }
        orvane::testing::FinanceBalance hand;
        touch(Touch::TOUCH_BEGIN, at(g, 0, 60));
        frame();
        for (int i = 0; !g.gameover() && !spent(); ++i) {
            const double dx = hand.next(g) * orvane::FinanceGame::DRAG_FOR_FULL_TILT / orvane::FinanceGame::MAX_TILT;
            touch(Touch::TOUCH_MOVE, at(g, dx, 60));
            frame();
            if (i == 40) shot("finance");
        }
        touch(Touch::TOUCH_END, at(g, 0, 60));
    }

    // Exec support: each note's number key as it comes up.
    void playExecSupport(orvane::ExecSupportGame& g) {
        const nubo::DisplayObject* answered = nullptr;
        int pressed = 0;
        while (!g.gameover() && !spent()) {
            const auto& note = g.nextNote();
            // The same note twice running waits for its key to come back up.
            if (note && note->bubble.get() != answered && !g.didSucceed() &&
                !g.keys()[static_cast<std::size_t>(note->note - 1)].is_touched) {
                answered = note->bubble.get();
                hands_.key('0' + note->note);
                if (++pressed == 2) shot("exec_support");
            }
            frame();
        }
    }

    // Procurement: each listed thing tapped in the middle of its box.
    void playProcurement(orvane::ProcurementGame& g) {
        run(10);
        shot("procurement");
        for (const auto& item : g.items()) {
            const auto b = item.thing->getBounds(g.sprite().get());
            tap(at(g, b.x + b.width / 2, b.y + b.height / 2));
        }
    }

    // Digital: twelve quick taps on a three-cell pitch of the screen's grid, two frames each, so
    // they fit in the time of any difficulty.
    void playDigital(orvane::DigitalGame& g) {
        run(2);
        shot("digital");
        for (int row : {1, 4, 7})
            for (int column : {1, 4, 7, 10})
                tap({(column + 0.5) * hands_.width / 12.0, (row + 0.5) * hands_.height / 8.0});
        until([&] { return g.gameover(); }, 30);
        EXPECT_EQ(g.gridToClearCount(), 0) << "difficulty " << g.difficulty();
    }

    // Corporate affairs: each singer tapped back into line, in a fixed order.
    void playCorporateAffairs(orvane::CorporateAffairsGame& g) {
        run(5);
        shot("corporate_affairs");
        for (int number : {2, 5, 1, 4, 3}) {
            const auto& singer = g.characters()[static_cast<std::size_t>(number - 1)];
            if (!singer.clip) {
                ADD_FAILURE() << "no singer " << number;
                return;
            }
            tap(at(g, singer.clip->x(), singer.clip->y() - 60));
        }
    }

    // Managed services: each piece dragged onto the place marked for it.
    void playManagedServices(orvane::ManagedServicesGame& g) {
        run(5);
        shot("managed_services");
        for (const auto& item : g.items()) {
            if (!item.clip) {
                ADD_FAILURE() << "no piece";
                return;
            }
            nubo::Point place;
            for (const auto& p : g.positions())
                if (p.frame == item.kind) place = p.adjusted;
            drag(at(g, item.clip->x(), item.clip->y()), at(g, place.x, place.y), 5);
        }
    }

    Hands hands_;
    int frames_ = 0;
    int start_ = 0;
};

} // namespace testsupport
