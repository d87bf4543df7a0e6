/*
 * Builds the credits page as one clip inside the scrolling list of SlideUpView, and switches its
 * terms between a short and a long state. The clip's frame, the toggle buttons, the feedback
 * button, the footer and the scroll length all depend on that state, so expandTerms() and
 * collapseTerms() change them together. top_ is the scroll length; setExtent() has to follow each
 * change of it.
 */
#include "orvane/app/screens/AboutView.h"

#include "orvane/app/overlays/VolumeControl.h"

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/io/UrlOpener.h"
#include "nubo/utils/ScrollBehaviour.h"
#include "orvane/app/services/Settings.h"

namespace orvane {

// Chosen when compiling: any build that is not for Android, a desktop one included, takes the Web
// terms, and platformWord() follows the same split.
const char* AboutView::termsSymbol() {
#ifdef __ANDROID__
    return "TCs_Android";
#else
    return "TCs_Web";
#endif
}

const char* AboutView::platformWord() {
#ifdef __ANDROID__
    return "Android";
#else
    return "Web";
#endif
}

const char* AboutView::builtWith() {
#ifdef __EMSCRIPTEN__
    return "SDL, Cairo, HarfBuzz, FreeType, SQLite and nlohmann/json";
#else
    return "SDL, Cairo, Pango, libcurl, SQLite and nlohmann/json";
#endif
}

AboutView::AboutView(std::shared_ptr<nubo::Scene> scene, std::shared_ptr<nubo::SimpleNode> holder)
    : SlideUpView(std::move(scene), std::move(holder)) {}

void AboutView::addedToScene() {
    const double w = stageWidth();
    auto about = openClip("AboutClip");
    if (about) arrow_ = about->childByName("arrow");
    makeScrollList();
    content_ = nubo::ArtLibrary::shared().create("AboutContentClip");
    // Without the page art the view still slides in with an empty list, and the parts that belong
    // to the page are skipped.
    if (content_) {
        content_->setPosition(w / 2, 20);
        if (auto who = content_->childAs<nubo::TextField>("txt_who7")) who->setText(builtWith());
        inner()->addChild(content_);
        // Measured before the terms go in.
        top_ = 20 + content_->height() / 2 + 280;
    }
    setExtent();
    if (about) {
        if (auto bar = about->childByName("scrollbar")) bar->setVisible(false);
    }
    slideIn();
    if (!content_) return;
    volume_ = std::make_shared<VolumeControl>("VolumePanelWide");
    attach(volume_, content_.get());
    volume_->sprite()->setPosition(VOLUME_X, VOLUME_Y);
    terms_ = nubo::ArtLibrary::shared().create(termsSymbol());
    if (terms_) {
        terms_->setPosition(TERMS_X, TERMS_Y);
        terms_->gotoAndStop(1);
        // Drawn over the page's first two children and under the ones that follow.
        content_->addChildAt(terms_, 2);
    }
    // The buttons hold the view weakly: the view owns the page they sit in, so a strong pointer
    // here could keep both alive for good.
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<AboutView>(weak.lock()); };
    if (auto b = content_->childAs<nubo::Clip>("btnExpandGroup"))
        addButton(b, [self] { if (auto v = self()) v->expandTerms(); });
    if (auto b = content_->childAs<nubo::Clip>("btnCollapseGroup"))
        addButton(b, [self] { if (auto v = self()) v->collapseTerms(); });
    if (auto b = content_->childAs<nubo::Clip>("btnFeedback"))
        addButton(b, [self] { if (auto v = self()) v->sendFeedback(); });
    showToggle(true);
    placeFeedback();
}

void AboutView::setExtent() {
    if (!scroll()) return;
    const double w = stageWidth();
    // The visible part is the stage less the header strip: 290 high on a stage of 320.
    scroll()->setExtent({w, top_}, {w, stageHeight() - LIST_TOP});
}

void AboutView::showToggle(bool can_expand) {
    if (!content_) return;
    if (auto b = content_->childByName("btnExpandGroup")) b->setVisible(can_expand);
    if (auto b = content_->childByName("btnCollapseGroup")) b->setVisible(!can_expand);
}

// The collapsed layout: with the terms at 382 the feedback button goes to 572 and the footer to
// 602.
void AboutView::placeFeedback() {
    if (!content_ || !terms_) return;
    auto feedback = content_->childByName("btnFeedback");
    if (!feedback) return;
    feedback->setY(terms_->y() + 190);
    if (auto footer = content_->childByName("footer")) footer->setY(feedback->y() + 30);
}

// The terms go to their long frame first, because both the scroll length and the button's place
// are measured from the open page. With terms 900 high at 382, the button lands at 982 and the
// footer at 1032.
void AboutView::expandTerms() {
    if (!content_ || !terms_) return;
    expanded_ = true;
    showToggle(false);
    terms_->gotoAndStop(2);
    top_ = 580 + content_->height() / 2;
    if (auto feedback = content_->childByName("btnFeedback")) {
        feedback->setY(terms_->y() + terms_->height() - 300);
        if (auto footer = content_->childByName("footer")) footer->setY(feedback->y() + 50);
    }
    setExtent();
}

// The order matters: once the terms are back on frame 1, content_->height() no longer includes
// their open length. A page measuring 1000 while open gives a scroll length of 550.
void AboutView::collapseTerms() {
    if (!content_ || !terms_) return;
    expanded_ = false;
    // Measured while the terms are still open.
    top_ = content_->height() / 2 + 50;
    setExtent();
    terms_->gotoAndStop(1);
    content_->gotoAndStop(1);
    showToggle(true);
    placeFeedback();
}

std::string AboutView::feedbackUrl() {
    // The subject reads "Ravlin Feedback - Web"; spaces are encoded so the address stays one URL.
    return "mailto:" + Settings::current().feedback_address + "?subject=Ravlin%20Feedback%20-%20" + platformWord();
}

void AboutView::sendFeedback() { nubo::UrlOpener::openOrTell(feedbackUrl()); }

void AboutView::scrolled(double inner_y) {
    // A hint that more lies below while the page is near its top.
    if (arrow_) arrow_->setVisible(inner_y > -300);
}

} // namespace orvane
