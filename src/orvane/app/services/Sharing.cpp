/*
 * Offers Facebook and Twitter sharing for one chosen job, through an extension that can be
 * swapped. The shared instance is built on demand from the extension slot, with the browser
 * extension as the default. Sharing needs a supported extension whose setup succeeded and a job
 * set beforehand; otherwise the queries answer false and the share calls do nothing.
 */
#include "orvane/app/services/Sharing.h"
#include "orvane/app/services/JobDetails.h"

#include "orvane/app/services/BrowserShareExtension.h"
#include "orvane/game/rules/Job.h"

namespace orvane {

namespace {
// chosen tells a deliberately picked null extension from no pick at all, so null is not replaced
// by the browser default.
struct ExtensionSlot {
    bool chosen = false;
    std::shared_ptr<ShareExtension> extension;
};

ExtensionSlot& extensionSlot() {
    static ExtensionSlot s;
    return s;
}

std::unique_ptr<Sharing>& slot() {
    static std::unique_ptr<Sharing> s;
    return s;
}
} // namespace

Sharing& Sharing::sharedInstance() {
    auto& s = slot();
    if (!s) {
        auto& e = extensionSlot();
        if (!e.chosen) {
            e.chosen = true;
            e.extension = std::make_shared<BrowserShareExtension>();
        }
        s = std::make_unique<Sharing>(e.extension);
    }
    return *s;
}

void Sharing::setExtension(std::shared_ptr<ShareExtension> extension) {
    auto& e = extensionSlot();
    e.chosen = true;
    e.extension = std::move(extension);
    // The next sharedInstance() builds afresh with the new extension; references to the old
    // instance dangle from here on.
    slot().reset();
}

void Sharing::resetSharedInstance() { slot().reset(); }

Sharing::Sharing(std::shared_ptr<ShareExtension> extension) : extension_(std::move(extension)) {
    try {
        if (extension_ && extension_->isSupported()) {
            extension_->setup();
            // Set after setup() returns, so an extension that throws during setup leaves sharing
            // disabled.
            enabled_ = true;
        }
    } catch (...) {
        enabled_ = false;
    }
}

bool Sharing::canShareToFacebook() {
    if (!enabled_ || !share_job_) return false;
    try {
        return extension_->isFacebookAvailable();
    } catch (...) {
        return false;
    }
}

bool Sharing::canShareToTwitter() {
    if (!enabled_ || !share_job_) return false;
    try {
        return extension_->isTweetSheetAvailable();
    } catch (...) {
        return false;
    }
}

void Sharing::shareFacebook() {
    if (!enabled_ || !share_job_) return;
    try {
        extension_->showFacebookComposer(JobDetails::getFacebookShareText(*share_job_).value_or(""),
                                         share_job_->getShareImage(true), share_job_->share_url());
    } catch (...) {
    }
}

void Sharing::shareTwitter() {
    if (!enabled_ || !share_job_) return;
    try {
        extension_->showTweetSheet(JobDetails::getTwitterShareText(*share_job_).value_or("") + " " + share_job_->share_url(),
                                   share_job_->getShareImage(false));
    } catch (...) {
    }
}

} // namespace orvane
